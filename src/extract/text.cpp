#include "extract/text.h"

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/markup.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace extract {
namespace {

using common::Result;

// The chain's readers in order, each after the first taken only when the
// result so far failed or is shorter than kMinUseful.
Result<std::string> runChain(const std::string& path, const ReaderChain& chain, const Readers& readers) {
  Result<std::string> r = common::fail("no reader");
  bool first = true;
  for (Reader Readers::*reader : chain) {
    if (reader == nullptr) break;
    if (!first && r && r->size() >= kMinUseful) break;
    r = (readers.*reader)(path);
    first = false;
  }
  return r;
}

template <class Fn>
Result<std::string> readThen(const std::string& path, Fn&& convert) {
  auto data = platform::readWholeFile(path);
  if (!data) return std::unexpected(data.error());
  return convert(*data);
}

}  // namespace

Result<std::string> plainFileText(const std::string& path) {
  return readThen(path, [](const std::string& b) { return decodeBytes(b); });
}

Result<std::string> rtfFileText(const std::string& path) {
  return readThen(path, [](const std::string& b) { return rtfStrip(b); });
}

Result<std::string> htmlFileText(const std::string& path) {
  return readThen(path, [](const std::string& b) { return htmlText(decodeBytes(b)); });
}

Result<std::string> xmlFileText(const std::string& path) {
  return readThen(path, [](const std::string& b) { return tagStrip(decodeBytes(b)); });
}

Result<std::string> textWith(const std::string& path, const Readers& readers) {
  return common::guardFaults("extract panic: ", [&]() -> Result<std::string> {
    const Format* format = formatOf(platform::extOf(path));
    auto r = runChain(path, format ? format->Chain : kUnlistedChain, readers);
    if (!r) return r;
    // Only a text of more bytes than the cap can have more characters.
    if (r->size() > kTextCap && common::countChars(*r) > kTextCap) {
      return common::firstChars(*r, kTextCap);
    }
    return r;
  });
}

Result<std::string> Text(const std::string& path) {
  static const Readers kReaders;
  return textWith(path, kReaders);
}

}  // namespace extract
