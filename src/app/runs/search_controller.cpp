/*
 * Runs one search at a time on a background task and puts its hits into the result model.
 * doSearch() checks the query and sets busy_, the task searches and posts its result, and
 * finishSearch() clears busy_ back on the window's thread, then fills the model or reports the
 * error. Short-word errors are reworded on the way, while the query text is still at hand.
 */
#include "app/runs/search_controller.h"

#include "app/runs/post.h"
#include "app/runs/store_handle.h"
#include "app/shell/error_texts.h"
#include "app/shell/search_texts.h"
#include "app/window/result_model.h"
#include "common/fault_guard.h"
#include "store/search/fts_mixed.h"
#include "store/search/fts_terms.h"
#include "store/store.h"

namespace app {

namespace {

std::string listed(const std::vector<std::string>& terms) {
  std::string list;
  for (const auto& t : terms) list += (list.empty() ? "" : "、") + t;
  return list;
}

// The query syntax takes short words silently and matches nothing with
// them: say so in words a user can act on.
std::unexpected<common::Error> shortTermsError(const std::string& query) {
  // The first case that applies picks the message: short words that are not Chinese, then short
  // words in a place the syntax does not allow, and otherwise the unfinished short-word index.
  const store::FtsShortTerms terms = store::unanswerableShortTerms(query);
  std::string text;
  if (!terms.notCjk.empty()) {
    text = "高级搜索不能搜索少于三个字的非中文词（" + listed(terms.notCjk) + "），请改用普通搜索";
  } else if (!terms.misplaced.empty()) {
    text = "高级搜索的 NEAR()、+ 和 ^ 里不能用少于三个字的词（" + listed(terms.misplaced) +
           "），请改写查询或改用普通搜索";
  } else {
    // The side index is still being filled after an upgrade.
    text = "短词索引正在建立，高级搜索暂时不能搜索少于三个字的词（" +
           listed(store::shortFtsTerms(query)) + "），请稍后再试或改用普通搜索";
  }
  return std::unexpected(common::Error{std::move(text), common::ErrorCode::ShortTerms});
}

}  // namespace

using Clock = std::chrono::steady_clock;

SearchController::SearchController(StoreHandle& stores, QObject* parent)
    : QObject(parent), stores_(stores), model_(new ResultModel(this)) {
  setObjectName(QStringLiteral("searchController"));
}

// The task posts to this object through a raw pointer, so it has to end before the object does.
SearchController::~SearchController() { join(); }

void SearchController::join() {
  if (task_.joinable()) task_.join();
}

void SearchController::clearResults() { model_->setHits({}); }

void SearchController::doSearch(const QString& typed, const store::SearchOpts& opts) {
  const QString query = typed.trimmed();
  if (query.isEmpty() || busy_) return;
  // Emitted before the store is checked, so listeners hear of the query even when no index is
  // open.
  emit accepted(query);
  if (!stores_.get()) {
    // The index could not be reopened after a reset.
    emit status(QStringLiteral("搜索出错：索引库未打开，请重新启动程序"));
    return;
  }
  busy_ = true;
  const auto start = Clock::now();
  emit status(QStringLiteral("正在搜索…"));

  // The task holds its own reference to the store, so a replaced store lives until the search
  // ends. Assigning to task_ joins the previous thread, which has already posted its result,
  // because busy_ was false.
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
  // Cleared before any signal goes out, so a slot connected to failed() or finished() can start
  // the next search.
  busy_ = false;
  if (!result) {
    emit status(QStringLiteral("搜索出错：") +
                QString::fromStdString(explainSearchError(result.error(), mode)));
    emit failed(result.error());
    return;
  }
  // The count is taken first because the hits are moved into the model on the next line.
  const size_t n = result->Hits.size();
  model_->setHits(std::move(result->Hits));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  emit status(QString::fromStdString(searchDoneText(n, limit, seconds, result->Added)));
  emit finished(static_cast<int>(n));
}

}  // namespace app
