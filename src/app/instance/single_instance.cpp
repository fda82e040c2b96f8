#include "app/instance/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <filesystem>

namespace app {
namespace {

constexpr char kLockName[] = "instance.lock";
constexpr char kShow[] = "show\n";
constexpr char kBackground[] = "background\n";

// Asks the holder of the data folder to take over; false when it does not
// answer in time (it may still be starting: the socket comes after the lock).
bool handOver(const QString& name, bool background, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      socket.write(background ? kBackground : kShow);
      // The answer is the holder closing the connection once it has read.
      const bool sent = socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
      if (sent && socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForDisconnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
      }
      return sent;
    }
    QThread::msleep(50);
  }
  return false;
}

}  // namespace

QString SingleInstance::serverName(const std::string& dataDir) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(dataDir, ec);
  const std::string key = ec ? dataDir : canonical.string();
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(16);
  // Per user too: the socket lives in a folder every user shares.
  return QStringLiteral("tarnwick-%1-%2").arg(static_cast<qulonglong>(::getuid())).arg(QString::fromLatin1(hash));
}

SingleInstance::Claim SingleInstance::claim(const std::string& dataDir, bool background, int answerTimeoutMs) {
  const QString name = serverName(dataDir);
  auto lock = platform::FileLock::TryAcquire((std::filesystem::path(dataDir) / kLockName).string());
  if (!lock) return {};  // no lock file can be made here: run alone
  if (!*lock) return {nullptr, handOver(name, background, answerTimeoutMs)};

  auto* server = new QLocalServer;
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Holding the lock, any socket by this name is a crashed run's leftover.
  QLocalServer::removeServer(name);
  if (!server->listen(name)) {
    delete server;
    server = nullptr;  // still the one program: the lock says so
  }
  std::unique_ptr<SingleInstance> self(new SingleInstance(std::move(**lock), server));
  return {std::move(self), false};
}

SingleInstance::SingleInstance(platform::FileLock lock, QLocalServer* server)
    : lock_(std::move(lock)), server_(server) {
  if (!server_) return;
  server_->setParent(this);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

void SingleInstance::onConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto read = [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine(64);
      if (line == kShow) emit showRequested();
      socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();  // the request may have come with the connection
  }
}

}  // namespace app
