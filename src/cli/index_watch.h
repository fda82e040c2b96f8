// `index --watch`: after the first run, changes under the roots are
// applied as they settle, until SIGINT or SIGTERM.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/indexing/index_run.h"
#include "store/store.h"

namespace cli {

class IndexWatch {
 public:
  // Blocks SIGINT and SIGTERM for every thread started from here on (they
  // are taken by a thread of this object), then starts watching opts.roots,
  // so that changes made during the first run are not missed. ignore: the
  // index's own files. Call before any other thread is started.
  static common::Result<std::unique_ptr<IndexWatch>> Start(const store::IndexOptions& opts,
                                                           std::vector<std::string> ignore);
  ~IndexWatch();

  // Applies batches until a signal comes; a batch being applied is finished
  // first, so the index is left whole. Returns the exit status.
  int run(store::Store& s, const store::IndexOptions& opts);

  struct State;

 private:
  explicit IndexWatch(std::shared_ptr<State> st) : st_(std::move(st)) {}
  std::shared_ptr<State> st_;
};

}  // namespace cli
