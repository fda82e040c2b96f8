/*
 * Reuses statements cached per connection, and frees the connection's lock as soon as a
 * transaction ends.
 */
#include "store/connection.h"

namespace store::detail {

using common::Result;
using common::Status;

Result<sql::Stmt*> Conn::prepared(const char* sqlText) {
  auto it = cache_->find(sqlText);
  if (it != cache_->end()) return it->second.get();
  auto st = sql::Stmt::prepare(db_, sqlText);
  if (!st) return std::unexpected(st.error());
  auto owned = std::make_unique<sql::Stmt>(std::move(*st));
  // Stays valid when the map rehashes: the statement itself never moves.
  sql::Stmt* raw = owned.get();
  cache_->emplace(sqlText, std::move(owned));
  return raw;
}

Result<Tx> Tx::Begin(Conn c) {
  if (auto s = sql::exec(c.db(), "BEGIN"); !s) return std::unexpected(s.error());
  return Tx(std::move(c));
}

Status Tx::Commit() {
  if (!open_) return common::fail(kTxDone);
  open_ = false;
  auto s = sql::exec(conn_.db(), "COMMIT");
  // A failed COMMIT can leave the transaction open, and the next holder would inherit it.
  if (!s) (void)sql::exec(conn_.db(), "ROLLBACK");
  conn_.release();
  return s;
}

void Tx::Rollback() {
  // After Commit or a move the lock is no longer owned; unlocking again would throw.
  if (!open_) return;
  open_ = false;
  (void)sql::exec(conn_.db(), "ROLLBACK");
  conn_.release();
}


}  // namespace store::detail
