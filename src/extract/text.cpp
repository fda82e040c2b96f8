#include "extract/text.h"

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "platform/dir_listing.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace extract {
namespace {

using common::Result;

// The chain's readers in order, each after the first taken only when the
// result so far failed or is shorter than kMinUseful. A file found too big
// is too big for every reader.
Result<std::string> runChain(const std::string& path, const ReaderChain& chain, const Readers& readers,
                             int64_t maxBytes) {
  Result<std::string> r = common::fail("no reader");
  bool first = true;
  for (Reader Readers::*reader : chain) {
    if (reader == nullptr) break;
    if (!first && r && r->size() >= kMinUseful) break;
    if (!r && r.error().code == common::ErrorCode::TooBig) break;
    r = (readers.*reader)(path, maxBytes);
    first = false;
  }
  return r;
}

template <class Fn>
Result<std::string> readThen(const std::string& path, int64_t maxBytes, Fn&& convert) {
  auto data = platform::readFileUpTo(path, maxBytes);
  if (!data) return std::unexpected(data.error());
  return convert(std::move(*data));
}

}  // namespace

Result<std::string> noText(const std::string& /*path*/, int64_t /*maxBytes*/) { return std::string(); }

Result<std::string> plainFileText(const std::string& path, int64_t maxBytes) {
  return readThen(path, maxBytes, [](std::string&& b) { return decodeBytes(std::move(b)); });
}

Result<std::string> rtfFileText(const std::string& path, int64_t maxBytes) {
  return readThen(path, maxBytes, [](std::string&& b) { return rtfStrip(b); });
}

Result<std::string> htmlFileText(const std::string& path, int64_t maxBytes) {
  return readThen(path, maxBytes, [](std::string&& b) { return htmlText(decodeBytes(std::move(b))); });
}

Result<std::string> xmlFileText(const std::string& path, int64_t maxBytes) {
  return readThen(path, maxBytes, [](std::string&& b) { return tagStrip(decodeBytes(std::move(b))); });
}

// Parts handed on inside parts (a mail in an archive in a mail...) are read
// this deep at most, whatever each reader bounds of its own nesting.
constexpr int kHandOnDepth = 4;
thread_local int tHandOnDepth = 0;

Result<std::string> textAs(const std::string& path, std::string_view ext, int64_t maxBytes) {
  if (tHandOnDepth >= kHandOnDepth) return common::fail("parts nested too deep");
  ++tHandOnDepth;
  const struct Leave {
    ~Leave() { --tHandOnDepth; }
  } leave;
  static const Readers kReaders;
  const Format* format = formatOf(ext);
  auto r = runChain(path, format ? format->Chain : kUnlistedChain, kReaders, maxBytes);
  // The parts' texts are joined into one: each is made UTF-8 (invalid bytes
  // as U+FFFD), so that a reader that passes bytes through as they are, as
  // the RTF one does, cannot leave the whole invalid.
  if (r && !common::validUtf8(*r)) *r = common::firstChars(*r, r->size());
  return r;
}

Result<std::string> textWith(const std::string& path, const Readers& readers, int64_t maxBytes) {
  return common::guardFaults("extract panic: ", [&]() -> Result<std::string> {
    // The readers of packages read only what their directory names: the
    // file's size when reading starts is what holds them to the limit.
    if (auto st = platform::statEntry(path); st && st->size > maxBytes) {
      return platform::tooBig(path, maxBytes);
    }
    const Format* format = formatOf(formatExt(path));
    auto r = runChain(path, format ? format->Chain : kUnlistedChain, readers, maxBytes);
    if (!r) return r;
    // Only a text of more bytes than the cap can have more characters.
    if (r->size() > kTextCap && common::countChars(*r) > kTextCap) {
      return common::firstChars(*r, kTextCap);
    }
    return r;
  });
}

Result<std::string> Text(const std::string& path, int64_t maxBytes) {
  static const Readers kReaders;
  return textWith(path, kReaders, maxBytes);
}

}  // namespace extract
