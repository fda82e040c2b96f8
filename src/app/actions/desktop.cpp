/*
 * Converts stored path bytes to file URLs and back, and passes such URLs to the desktop through
 * one of two builds: the Windows shell and Explorer, or QDesktopServices and the D-Bus session
 * bus. Opening gives back a success flag. Revealing gives back nothing and calls openFolder itself
 * when the file manager cannot be asked or, on the D-Bus side, reports an error.
 */
#include "app/actions/desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>

#include "common/utf8.h"

#ifdef _WIN32
#include <QDir>
#include <QProcess>
#include <windows.h>
#include <shellapi.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

namespace app {

QUrl fileUrl(const std::string& pathBytes) {
  // Valid UTF-8 takes the plain Qt route. Otherwise the byte 0xC4, for example, becomes %C4, while
  // slashes stay as separators.
  if (common::validUtf8(pathBytes)) return QUrl::fromLocalFile(QString::fromUtf8(pathBytes));
  // QString cannot hold these bytes (decodeName turns them into U+FFFD), but
  // a URL can: every byte outside the plain set is percent-encoded.
  const QByteArray encoded = QByteArray::fromStdString(pathBytes).toPercentEncoding("/");
  // A literal percent sign is already %25 here, so strict parsing has nothing to repair or
  // reinterpret.
  return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

std::string pathOfUrl(const QUrl& url) {
  // FullyEncoded keeps the escapes, so the string is pure ASCII and toLatin1 loses nothing;
  // decoding then happens on bytes, not on characters.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

#ifdef _WIN32

bool openWithDesktop(const QUrl& url) {
  // The shell's open action with the path as the one file argument; no console.
  const std::wstring path = QDir::toNativeSeparators(url.toLocalFile()).toStdWString();
  const auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW signals success with a value above 32; smaller values are error codes, not
  // handles.
  return rc > 32;
}

void revealWithDesktop(const QUrl& file, const QUrl& folder,
                       const std::function<bool(const QUrl&)>& openFolder) {
  const QString path = QDir::toNativeSeparators(file.toLocalFile());
  // Only a failure to start Explorer leads to the fallback, since the detached process is not
  // watched afterwards.
  if (!QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,"), path})) {
    openFolder(folder);
  }
}

#else

bool openWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

void revealWithDesktop(const QUrl& file, const QUrl& folder,
                       const std::function<bool(const QUrl&)>& openFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id, which is left empty here.
  call << QStringList{QString::fromLatin1(file.toEncoded())} << QString();
  // The call returns at once. No reply within 5000 ms counts as an error, so a silent file manager
  // also ends in the fallback.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                   [watcher, folder, openFolder] {
                     // The lambda holds copies of folder and openFolder because revealWithDesktop
                     // has long returned when the reply comes.
                     if (watcher->isError()) openFolder(folder);
                     // deleteLater, because the watcher is still emitting its own signal at this
                     // point.
                     watcher->deleteLater();
                   });
}

#endif

}  // namespace app
