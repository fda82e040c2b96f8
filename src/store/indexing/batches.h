// Work done a transaction at a time until it is finished or stopped: the
// fillings of an older index and the merge that ends a first run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/error.h"
#include "store/connection.h"
#include "store/database.h"

namespace store {

struct Batches {
  int64_t done = 0;      // the sum of what the batches returned
  bool stopped = false;  // stop was set before the last batch
};

// Runs batch(conn) in a transaction of its own until it returns 0, or until
// stop is set between two batches; after, when given, hears the running
// sum after each batch that did something.
template <class Batch>
common::Result<Batches> inBatches(Database& db, Batch&& batch,
                                  const std::atomic<bool>* stop = nullptr,
                                  const std::function<void(int64_t done)>& after = {}) {
  Batches out;
  for (;;) {
    if (stop && stop->load()) {
      out.stopped = true;
      return out;
    }
    auto c = db.acquire();
    if (!c) return std::unexpected(c.error());
    auto tx = detail::Tx::Begin(std::move(*c));
    if (!tx) return std::unexpected(tx.error());
    common::Result<int64_t> n = batch(tx->conn());
    if (!n) return std::unexpected(n.error());
    if (auto s = tx->Commit(); !s) return std::unexpected(s.error());
    if (*n == 0) return out;
    out.done += *n;
    if (after) after(out.done);
  }
}

}  // namespace store
