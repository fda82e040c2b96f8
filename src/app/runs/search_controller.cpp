#include "app/runs/search_controller.h"

#include "app/runs/post.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "app/shell/search_texts.h"
#include "app/window/result_model.h"
#include "common/fault_guard.h"
#include "store/search/fts_terms.h"
#include "store/store.h"

namespace app {

namespace {

// The query syntax takes short words silently and matches nothing with
// them: say so in words a user can act on.
std::unexpected<common::Error> shortTermsError(const std::string& query) {
  std::string list;
  for (const auto& t : store::shortFtsTerms(query)) list += (list.empty() ? "" : "、") + t;
  return std::unexpected(common::Error{
      "高级搜索不能搜索少于三个字的词（" + list + "），请改用普通搜索", common::ErrorCode::ShortTerms});
}

}  // namespace

using Clock = std::chrono::steady_clock;

SearchController::SearchController(StoreHandle& stores, QObject* parent)
    : QObject(parent), stores_(stores), model_(new ResultModel(this)) {
  setObjectName(QStringLiteral("searchController"));
}

SearchController::~SearchController() { join(); }

void SearchController::join() {
  if (task_.joinable()) task_.join();
}

void SearchController::clearResults() { model_->setHits({}); }

void SearchController::doSearch(const QString& typed, const store::SearchOpts& opts) {
  const QString query = typed.trimmed();
  if (query.isEmpty() || busy_) return;
  emit accepted(query);
  if (!stores_.get()) {
    // The index could not be reopened after a reset.
    emit status(QStringLiteral("搜索出错：索引库未打开，请重新启动程序"));
    return;
  }
  busy_ = true;
  const auto start = Clock::now();
  emit status(QStringLiteral("正在搜索…"));

  task_ = std::jthread([store = stores_.get(), q = query.toStdString(), opts, start, self = this] {
    auto r = common::guardFaults("search panic: ",
                                 [&] { return store::SearchWithTopUp(*store, q, opts); });
    if (!r && r.error().code == common::ErrorCode::ShortTerms) r = shortTermsError(q);
    postTo(self, [r = std::move(r), start, limit = opts.Limit, mode = opts.Mode](SearchController& c) mutable {
      c.finishSearch(std::move(r), start, limit, mode);
    });
  });
}

void SearchController::finishSearch(common::Result<store::SearchResult> result,
                                    Clock::time_point start, int limit, store::SearchMode mode) {
  busy_ = false;
  if (!result) {
    emit status(QStringLiteral("搜索出错：") +
                QString::fromStdString(explainSearchError(result.error(), mode)));
    emit failed(result.error());
    return;
  }
  const size_t n = result->Hits.size();
  model_->setHits(std::move(result->Hits));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  emit status(QString::fromStdString(searchDoneText(n, limit, seconds, result->Added)));
  emit finished(static_cast<int>(n));
}

}  // namespace app
