/*
 * Publishes the exclusion list by swapping a shared pointer under a mutex.
 */
#include "store/indexing/run_settings.h"

namespace store {

void RunSettings::SetExclude(Exclusions exclude) {
  // Built before locking, so readers never wait for this allocation.
  auto list = std::make_shared<const Exclusions>(std::move(exclude));
  std::lock_guard lock(mu_);
  exclude_ = std::move(list);
}

ExcludeList RunSettings::Exclude() const {
  std::lock_guard lock(mu_);
  return exclude_;
}

}  // namespace store
