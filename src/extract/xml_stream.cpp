#include "extract/xml_stream.h"

#include <expat.h>

#include <stdexcept>

#include "extract/zip_archive.h"

namespace extract {
namespace {

constexpr size_t kXmlPendingMax = 16u << 20;

// Names arrive as written ("x:row"); the local name is what follows the
// prefix. Leaving namespace processing out of expat saves it the work of
// resolving every prefix, which these readers never need.
std::string_view localName(const char* name) {
  std::string_view n(name);
  size_t sep = n.rfind(':');
  return sep == std::string_view::npos ? n : n.substr(sep + 1);
}

void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** attrs) {
  static_cast<XmlHandler*>(ud)->start(localName(name), attrs);
}
void XMLCALL onEnd(void* ud, const XML_Char* name) {
  static_cast<XmlHandler*>(ud)->end(localName(name));
}
void XMLCALL onText(void* ud, const XML_Char* s, int len) {
  static_cast<XmlHandler*>(ud)->text(std::string_view(s, static_cast<size_t>(len)));
}

}  // namespace

const char* attr(const char** attrs, std::string_view local) {
  for (size_t i = 0; attrs != nullptr && attrs[i] != nullptr; i += 2) {
    if (localName(attrs[i]) == local) return attrs[i + 1];
  }
  return nullptr;
}

void XmlParser::Free::operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }

XmlParser::XmlParser(XmlHandler& handler, std::string part)
    : parser_(XML_ParserCreate(nullptr)), part_(std::move(part)) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(parser_.get(), &handler);
  XML_SetElementHandler(parser_.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser_.get(), onText);
}

XmlParser::~XmlParser() = default;

common::Status XmlParser::feed(const char* data, size_t n, bool final) {
  // expat takes int lengths; callers feed small pieces anyway.
  if (n > (1u << 30)) return common::fail("xml: " + part_ + ": piece too large");
  if (XML_Parse(parser_.get(), data, static_cast<int>(n), final ? 1 : 0) == XML_STATUS_OK) {
    // expat holds an unfinished token (a tag, a comment) whole, however
    // long it grows: past a bound the document is refused.
    int offset = 0, size = 0;
    if (XML_GetInputContext(parser_.get(), &offset, &size) != nullptr &&
        static_cast<size_t>(size - offset) > kXmlPendingMax) {
      return common::fail("xml: " + part_ + ": markup longer than " + std::to_string(kXmlPendingMax >> 20) +
                          " MiB at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())));
    }
    return {};
  }
  return common::fail("xml: " + part_ + ": " + XML_ErrorString(XML_GetErrorCode(parser_.get())) +
                      " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())));
}

common::Status parseEntry(const ZipArchive& zip, size_t index, XmlHandler& handler) {
  auto in = zip.stream(index);
  if (!in) return std::unexpected(in.error());
  XmlParser parser(handler, in->name());
  char buf[1 << 16];
  for (;;) {
    if (handler.done()) return {};
    auto n = in->read(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0 && in->cut()) return {};
    if (auto st = parser.feed(buf, *n, *n == 0); !st) return st;
    if (*n == 0) return {};
  }
}

}  // namespace extract
