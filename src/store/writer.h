// Writing files into the index: one transaction, held from Begin to
// Commit, in which every file's write lands whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/records.h"

namespace store {

class Writer {
 public:
  // Holds the write connection until Commit, Rollback or destruction
  // (which rolls back). Searches go on meanwhile on the read connection
  // and see the last commit.
  static common::Result<Writer> Begin(Database& db);

  Writer(Writer&&) noexcept = default;
  Writer& operator=(Writer&&) = delete;

  // Adds or replaces one file: its row, its full-text entry and its
  // vectors. vecBlob, when given, is the file's encoded vectors computed
  // ahead; else they are computed here. On failure nothing of the file
  // is kept; the transaction goes on, or, when the file was half written,
  // is dropped for a new one (see Lost).
  common::Status Upsert(const std::string& path, std::string_view content, int64_t mtime,
                        int64_t size, const std::string* vecBlob = nullptr);
  // Removes one file (only m.ID is used); all or nothing, as Upsert.
  common::Status Delete(const FileMeta& m);

  common::Status Commit();
  void Rollback();

  // The transaction's connection, for statements of their own that must
  // land with the files' writes (they leave Lost's count alone).
  detail::Conn& conn() { return tx_.conn(); }
  bool open() const { return tx_.open(); }

  // After a failed write: how many earlier writes since the last commit
  // went with it. A file left half written, or a full disk, drops the whole
  // transaction; the writer then begins a new one so later writes still
  // land together, or, when it cannot, ends (later writes fail).
  int64_t Lost() const { return lost_; }

 private:
  explicit Writer(detail::Tx tx) : tx_(std::move(tx)) {}
  template <class Fn>
  common::Status whole(Fn&& write);

  detail::Tx tx_;
  int64_t sinceCommit_ = 0;  // successful writes in the open transaction
  int64_t lost_ = 0;
};

}  // namespace store
