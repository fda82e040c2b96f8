#include "store/indexing/run_settings.h"

namespace store {

void RunSettings::SetExclude(std::vector<std::string> folders) {
  auto list = std::make_shared<const std::vector<std::string>>(std::move(folders));
  std::lock_guard lock(mu_);
  exclude_ = std::move(list);
}

ExcludeList RunSettings::Exclude() const {
  std::lock_guard lock(mu_);
  return exclude_;
}

}  // namespace store
