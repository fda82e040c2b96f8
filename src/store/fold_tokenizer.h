// A tokenizer of the full-text tables that folds the text (common/fold.h)
// before the tokenizer it wraps sees it, and gives that tokenizer's token
// offsets back in the original text: tokenize='fold trigram' indexes and
// matches folded text, while highlight() and snippet() mark the document's
// own characters.
#pragma once

#include <sqlite3.h>

#include "common/error.h"

namespace store {

inline constexpr const char* kFoldTokenizer = "fold";

// Registers the tokenizer on db; the wrapped one is found by name when a
// table is opened.
common::Status registerFoldTokenizer(sqlite3* db);

}  // namespace store
