#include "store/store.h"

namespace store {

// Meaning vectors arrive with the semantic search; until then nothing is stored.
common::Status Store::storeVecTx(Tx&, int64_t, std::string_view, std::string_view) { return {}; }

}  // namespace store
