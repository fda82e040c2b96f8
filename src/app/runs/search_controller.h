// A search from the search bar: the background task and its completion in
// the result model. Lives on the window's thread.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <thread>

#include "common/error.h"
#include "store/records.h"
#include "store/search/topup.h"

namespace app {

class ResultModel;
class StoreHandle;

class SearchController : public QObject {
  Q_OBJECT

 public:
  SearchController(StoreHandle& stores, QObject* parent);
  // Waits for the search in flight.
  ~SearchController() override;

  // The hits of the last successful search.
  ResultModel* model() const { return model_; }
  bool busy() const { return busy_; }

  // Searches query (trimmed) with opts unless it is empty or a search is going.
  void doSearch(const QString& query, const store::SearchOpts& opts);
  // Empties the result list.
  void clearResults();
  // Waits for the search in flight.
  void join();

 signals:
  // A search was started for query (also when it then fails at once).
  void accepted(const QString& query);
  void status(const QString& text);
  // A search put count hits into the model.
  void finished(int count);
  // A search ended with this error.
  void failed(const common::Error& error);

 private:
  void finishSearch(common::Result<store::SearchResult> result,
                    std::chrono::steady_clock::time_point start, int limit, store::SearchMode mode);

  StoreHandle& stores_;
  ResultModel* model_;
  bool busy_ = false;
  // The one search that may be going.
  std::jthread task_;
};

}  // namespace app
