// What the window says about a failure from SQLite, RE2 or the system: a
// Chinese sentence naming the cause and the way out, then the technical
// text in brackets for whoever reads the log or asks for help.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "store/records.h"

namespace app {

// "<sentence>（<technical text>）". The sentence comes from the error's code;
// an error without one gets fallback ("出现未知错误" when empty). Errors that
// are already the window's own Chinese text come back as they are.
std::string explainError(const common::Error& e, std::string_view fallback = {});

// The same for a failed search: a query the engine cannot parse is named
// with what to check in the mode it was typed in.
std::string explainSearchError(const common::Error& e, store::SearchMode mode);

}  // namespace app
