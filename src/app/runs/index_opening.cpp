/*
 * Opens the index and puts a new one in place of a damaged one. openWindowIndex() asks the caller
 * only about damage, and a yes leads to rebuildDamagedIndex(), which can also be called on its own
 * for damage met later. A declined rebuild is a success with a null store, so callers check for an
 * error and for null.
 */
#include "app/runs/index_opening.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <chrono>
#include <filesystem>

namespace app {

common::Result<OpenedIndex> openWindowIndex(const std::string& path, const IndexLog& log,
                                            const std::function<bool(const common::Error&)>& ask) {
  // The program's own index left empty (a first start stopped before its
  // first write) holds nothing: it is made anew, where a file named by the
  // user would be refused as no index.
  std::error_code ec;
  // A missing file sets ec and is left to Open(). An empty file with a -wal beside it is kept,
  // since committed data may still be in that log.
  if (std::filesystem::file_size(path, ec) == 0 && !ec &&
      !std::filesystem::exists(path + "-wal", ec)) {
    std::filesystem::remove(path, ec);
  }
  auto opened = store::Store::Open(path);
  if (opened) return OpenedIndex{std::move(*opened), {}};
  // Other failures go back without a question, as a rebuild is offered for damage alone.
  if (!store::IsDamaged(opened.error())) return std::unexpected(opened.error());
  log.indexLogf("索引库已损坏：%s（%s）", path.c_str(), opened.error().message.c_str());
  if (!ask(opened.error())) return OpenedIndex{};
  return rebuildDamagedIndex(path, log);
}

common::Result<OpenedIndex> rebuildDamagedIndex(const std::string& path, const IndexLog& log) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  auto aside = store::MoveDamagedAside(path, now);
  // Stops before Open(), because the damaged file may still be at path.
  if (!aside) return std::unexpected(aside.error());
  auto fresh = store::Store::Open(path);
  if (!fresh) return std::unexpected(fresh.error());
  log.indexLogf("已将损坏的索引库改名为 %s，新建索引库并重新建立索引", aside->c_str());
  return OpenedIndex{std::move(*fresh), *aside};
}

bool askRebuildBox(QWidget* parent, const std::string& path, const common::Error& cause,
                   const QString& consequence, const QString& noText) {
  // The three-argument arg() fills all places in one pass, so a path that itself contains %1 is
  // shown unchanged.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("索引库已损坏"),
                  QStringLiteral("索引库文件已损坏，%1：\n%2\n（%3）\n\n"
                                 "重建索引：损坏的文件改名后留在原处，不会删除；"
                                 "程序新建一个空的索引库，并重新为所有目录建立索引，需要一些时间。")
                      .arg(consequence, QString::fromStdString(path), QString::fromStdString(cause.message)),
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Only the captions change; the buttons keep their identity, so the result is still compared
  // with Yes.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("重建索引"));
  box.button(QMessageBox::No)->setText(noText);
  box.setDefaultButton(QMessageBox::Yes);
  // Closing the box without choosing counts as no.
  return box.exec() == QMessageBox::Yes;
}

bool askToRebuild(QWidget* parent, const std::string& path, const common::Error& cause) {
  return askRebuildBox(parent, path, cause, QStringLiteral("无法打开"), QStringLiteral("退出"));
}

}  // namespace app
