// HTML to searchable text through libxml2's HTML parser, driven by SAX
// callbacks so that no tree is built. Inline elements join their text,
// block elements and <br> separate it, script/style/template and comments
// give nothing, and the parser decodes every entity it knows.
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "common/utf8.h"
#include "extract/markup.h"

namespace extract {
namespace {

// Elements that end a run of text: their start and end give a blank.
constexpr std::string_view kBlocks[] = {
    "address", "applet",  "article", "aside",    "audio",    "blockquote", "body",   "br",
    "button",  "caption", "center",  "col",      "colgroup", "dd",         "details", "dialog",
    "dir",     "div",     "dl",      "dt",       "embed",    "fieldset",   "figcaption", "figure",
    "footer",  "form",    "frame",   "frameset", "h1",       "h2",         "h3",     "h4",
    "h5",      "h6",      "head",    "header",   "hgroup",   "hr",         "html",   "iframe",
    "img",     "input",   "legend",  "li",       "main",     "menu",       "nav",    "object",
    "ol",      "option",  "p",       "pre",      "section",  "select",     "summary", "table",
    "tbody",   "td",      "textarea", "tfoot",   "th",       "thead",      "title",  "tr",
    "ul",      "video"};
// Elements whose content is never text of the page.
constexpr std::string_view kHidden[] = {"script", "style", "template"};

bool isOneOf(std::string_view name, std::span<const std::string_view> set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

bool isBlock(std::string_view n) { return isOneOf(n, kBlocks); }

struct HtmlState {
  KeptText& out;
  size_t hidden = 0;  // depth inside script, style or template
};

std::string_view nameOf(const xmlChar* name) {
  return name == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(name));
}

void onStart(void* ud, const xmlChar* name, const xmlChar**) {
  auto* s = static_cast<HtmlState*>(ud);
  const std::string_view n = nameOf(name);
  if (isOneOf(n, kHidden)) {
    ++s->hidden;
  } else if (isBlock(n)) {
    s->out.add(" ");
  }
}

void onEnd(void* ud, const xmlChar* name) {
  auto* s = static_cast<HtmlState*>(ud);
  const std::string_view n = nameOf(name);
  if (isOneOf(n, kHidden)) {
    if (s->hidden > 0) --s->hidden;
  } else if (isBlock(n)) {
    s->out.add(" ");
  }
}

void onText(void* ud, const xmlChar* text, int len) {
  auto* s = static_cast<HtmlState*>(ud);
  if (s->hidden == 0 && len > 0) s->out.add(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
}

// The raw content of <script> and <style> arrives here; it is never text.
void onRaw(void*, const xmlChar*, int) {}

struct FreeCtxt {
  void operator()(htmlParserCtxtPtr c) const { htmlFreeParserCtxt(c); }
};

// The library sets up its shared tables on first use; doing that once,
// before any worker parses, keeps concurrent first calls from racing.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

struct HtmlStream::Parser {
  HtmlState state;
  std::unique_ptr<htmlParserCtxt, FreeCtxt> ctxt;
  bool ended = false;
};

namespace {

// Most bytes the parser may hold unparsed: it waits for the end of what it
// is in (text runs on until the next '<', a comment until "-->"), however
// far that is.
constexpr long kHtmlPendingMax = 4l << 20;

}  // namespace

HtmlStream::HtmlStream(KeptText& out) : parser_(new Parser{{out}, nullptr}) {
  initLibrary();
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onText;
  sax.ignorableWhitespace = onText;
  sax.cdataBlock = onRaw;
  parser_->ctxt.reset(
      htmlCreatePushParserCtxt(&sax, &parser_->state, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8));
  if (!parser_->ctxt) throw std::bad_alloc();
  // The text is UTF-8 already (decodeBytes): a <meta charset> must not
  // switch the decoder; no network, no messages on stderr.
  // Recovery also keeps "</p>" inside a script from ending it: only
  // "</script" does.
  htmlCtxtUseOptions(parser_->ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                              HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT);
}

HtmlStream::~HtmlStream() = default;

bool HtmlStream::feed(std::string_view utf8, bool last) {
  if (parser_->ended) return false;
  if (utf8.empty() && !last) return true;
  htmlParserCtxtPtr ctxt = parser_->ctxt.get();
  constexpr size_t kPiece = 1 << 20;
  do {
    const size_t n = std::min(utf8.size(), kPiece);
    const bool end = n == utf8.size();
    htmlParseChunk(ctxt, utf8.data(), static_cast<int>(n), end && last ? 1 : 0);
    utf8.remove_prefix(n);
    if (end && last) {
      parser_->ended = true;
      return true;
    }
    // Past the bound the page is ended where it is, what is held parsed.
    if (ctxt->input != nullptr && ctxt->input->end - ctxt->input->cur > kHtmlPendingMax) {
      htmlParseChunk(ctxt, nullptr, 0, 1);
      parser_->ended = true;
      return false;
    }
    if (end) return true;
  } while (true);
}

std::string htmlText(std::string_view utf8) {
  KeptText out(KeptText::Layout::Blanks, SIZE_MAX);
  HtmlStream(out).feed(utf8, true);
  return out.take();
}

std::optional<char32_t> htmlEntity(std::string_view name) {
  char buf[33];
  if (name.empty() || name.size() >= sizeof buf) return std::nullopt;
  std::memcpy(buf, name.data(), name.size());
  buf[name.size()] = '\0';
  // A lookup in the library's constant table.
  const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(buf));
  if (e == nullptr) return std::nullopt;
  return static_cast<char32_t>(e->value);
}

}  // namespace extract
