// E-mail through GMime: a message file (.eml) or a mailbox (.mbox) of them
// in order. Each message gives its headers, its body (the plain-text parts,
// or the HTML parts through the HTML reader when it has no plain text) and
// each attachment of an indexed kind by that kind's own reader, after a
// line with the attachment's file name. Attachments go through a private
// scratch file, as archive members do.
#include <fcntl.h>
#include <unistd.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/fault_guard.h"
#include "common/utf8.h"
#include "extract/decode.h"
#include "extract/formats.h"
#include "extract/markup.h"
#include "extract/reader_notes.h"
#include "extract/readers.h"
#include "extract/scratch_dir.h"
#include "extract/text.h"

namespace extract {
namespace {

using common::Result;

// GObjects are released by g_object_unref, other GMime values by their own
// free function.
struct Unref {
  void operator()(void* p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

struct OptionsFree {
  void operator()(GMimeParserOptions* o) const { g_mime_parser_options_free(o); }
};
struct GFree {
  void operator()(void* p) const { g_free(p); }
};

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Mail from Chinese programs often breaks the rules a little: encoded words
// inside quoted names or glued to text, 8-bit headers without a charset
// (read as UTF-8, else GB18030).
std::unique_ptr<GMimeParserOptions, OptionsFree> parserOptions() {
  std::unique_ptr<GMimeParserOptions, OptionsFree> o(g_mime_parser_options_new());
  g_mime_parser_options_set_rfc2047_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_address_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_parameter_compliance_mode(o.get(), GMIME_RFC_COMPLIANCE_LOOSE);
  static const char* kFallback[] = {"UTF-8", "GB18030", nullptr};
  g_mime_parser_options_set_fallback_charsets(o.get(), kFallback);
  return o;
}

// Deepest nesting of parts read, and most parts read per file: a message
// built to nest without end costs bounded time.
constexpr int kMailDepth = 64;
constexpr size_t kMailParts = 10'000;

// The charsets that the own decoders read better than iconv: GB2312 mail
// often holds GBK characters, and Big5 mail HKSCS ones.
std::optional<Charset> ownCharset(std::string_view name) {
  const std::string n = common::asciiLower(name);
  if (n == "gb2312" || n == "gbk" || n == "gb18030" || n == "x-gbk" || n == "cp936" || n == "euc-cn") {
    return Charset::Gb18030;
  }
  if (n == "big5" || n == "big5-hkscs" || n == "cp950" || n == "x-big5") return Charset::Big5;
  if (n == "windows-1252" || n == "iso-8859-1" || n == "latin1") return Charset::Windows1252;
  return std::nullopt;
}

// The part's bytes with their transfer encoding (base64, quoted-printable)
// undone.
std::string partBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, mem.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A text part as UTF-8 by its declared charset; without one, or with one
// that no converter knows, as decodeBytes reads undeclared bytes.
std::string partText(GMimePart* part) {
  std::string bytes = partBytes(part);
  const char* cs = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  if (cs == nullptr || common::asciiLower(cs) == "utf-8" || common::asciiLower(cs) == "us-ascii") {
    return decodeBytes(std::move(bytes));
  }
  if (auto own = ownCharset(cs)) return decodeCharset(bytes, *own);
  GMimeFilter* filter = g_mime_filter_charset_new(cs, "UTF-8");
  if (filter == nullptr) return decodeBytes(std::move(bytes));
  GPtr<GMimeFilter> owned(filter);
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  GPtr<GMimeStream> conv(g_mime_stream_filter_new(mem.get()));
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(conv.get()), filter);
  g_mime_stream_write(conv.get(), bytes.data(), bytes.size());
  g_mime_stream_flush(conv.get());
  GByteArray* out = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  std::string text = out != nullptr ? std::string(reinterpret_cast<const char*>(out->data), out->len) : "";
  return common::validUtf8(text) ? text : decodeBytes(std::move(text));
}

class MailWalk {
 public:
  MailWalk(ScratchDir& dir, int64_t memberMax) : dir_(dir), memberMax_(memberMax) {}

  bool full() const { return chars_ >= kTextCap; }
  std::string take() { return chars_ > kTextCap ? common::firstChars(out_, kTextCap) : std::move(out_); }

  void message(GMimeMessage* msg, int depth) {
    if (depth == 0) parts_ = 0;  // the bound is per message of a mailbox
    headers(msg);
    Parts parts;
    collect(g_mime_message_get_mime_part(msg), depth, parts);
    for (GMimePart* p : parts.plain.empty() ? parts.html : parts.plain) {
      if (full()) return;
      std::string t = partText(p);
      line(parts.plain.empty() ? htmlText(t) : t);
    }
    for (GMimeObject* o : parts.attached) {
      if (full()) return;
      if (GMIME_IS_MESSAGE_PART(o)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o))) {
          message(inner, depth + 1);
        }
      } else {
        attachment(GMIME_PART(o));
      }
    }
  }

 private:
  void add(std::string_view t) {
    out_ += t;
    chars_ += common::countChars(t);
  }
  // The text and a line break after it, unless it is empty.
  void line(std::string_view t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    if (t.empty()) return;
    add(t);
    add("\n");
  }

  void addresses(const char* name, InternetAddressList* list) {
    if (list == nullptr || internet_address_list_length(list) == 0) return;
    std::unique_ptr<char, GFree> s(internet_address_list_to_string(list, nullptr, FALSE));
    if (s) header(name, s.get());
  }

  // A header as the library gives it may hold raw bytes in no charset
  // (an unencoded Date or Subject): they are decoded as a text file's are.
  void header(const std::string& name, const char* value) {
    std::string v(value);
    line(name + ": " + (common::validUtf8(v) ? v : decodeBytes(std::move(v))));
  }

  void headers(GMimeMessage* msg) {
    addresses("From", g_mime_message_get_from(msg));
    addresses("To", g_mime_message_get_to(msg));
    addresses("Cc", g_mime_message_get_cc(msg));
    if (const char* s = g_mime_message_get_subject(msg)) header("Subject", s);
    if (const char* d = g_mime_object_get_header(GMIME_OBJECT(msg), "Date")) header("Date", d);
  }

  struct Parts {
    std::vector<GMimePart*> plain, html;
    std::vector<GMimeObject*> attached;  // files and messages
  };

  // The parts in document order: text for the body; attachments for their
  // readers and attached messages, read whole after the body.
  void collect(GMimeObject* obj, int depth, Parts& parts) {
    if (obj == nullptr || ++parts_ > kMailParts) return;
    if (depth > kMailDepth) {
      if (!deepNoted_) note("mail: parts nested more than " + std::to_string(kMailDepth) + " deep skipped");
      deepNoted_ = true;
      return;
    }
    if (GMIME_IS_MULTIPART(obj)) {
      GMimeMultipart* mp = GMIME_MULTIPART(obj);
      const int n = g_mime_multipart_get_count(mp);
      for (int i = 0; i < n; ++i) collect(g_mime_multipart_get_part(mp, i), depth + 1, parts);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) {
      parts.attached.push_back(obj);
      return;
    }
    if (!GMIME_IS_PART(obj)) return;
    GMimePart* part = GMIME_PART(obj);
    const char* file = g_mime_part_get_filename(part);
    if (g_mime_part_is_attachment(part) || (file != nullptr && *file != '\0')) {
      parts.attached.push_back(obj);
      return;
    }
    GMimeContentType* type = g_mime_object_get_content_type(obj);
    if (type == nullptr) return;
    if (g_mime_content_type_is_type(type, "text", "plain")) {
      parts.plain.push_back(part);
    } else if (g_mime_content_type_is_type(type, "text", "html")) {
      parts.html.push_back(part);
    }
  }

  void attachment(GMimePart* part) {
    const char* file = g_mime_part_get_filename(part);
    std::string name = file != nullptr ? file : "";
    if (!common::validUtf8(name)) name = decodeGbk(name);
    const std::string ext = formatExt(name);
    if (formatOf(ext) == nullptr) return;
    const std::string path = dir_.fileName(ext);
    {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return note("mail: " + name + ": no scratch file");
      GPtr<GMimeStream> out(g_mime_stream_fs_new(fd));  // closes fd
      GMimeDataWrapper* content = g_mime_part_get_content(part);
      if (content != nullptr) g_mime_data_wrapper_write_to_stream(content, out.get());
      g_mime_stream_flush(out.get());
    }
    const ScratchGone gone(path);
    line(name);
    auto t = common::guardFaults("extract panic: ", [&]() { return textAs(path, ext, memberMax_); });
    if (!t) return note("mail: " + name + ": " + t.error().message);
    line(*t);
  }

  struct ScratchGone {
    std::string path;
    ~ScratchGone() { ::unlink(path.c_str()); }
  };

  ScratchDir& dir_;
  int64_t memberMax_;
  std::string out_;
  size_t chars_ = 0;
  size_t parts_ = 0;
  bool deepNoted_ = false;
};

Result<std::string> readMail(const std::string& path, int64_t maxBytes) {
  initOnce();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return common::failErrno("open", path, errno);
  GPtr<GMimeStream> stream(g_mime_stream_fs_new(fd));  // closes fd
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  // A mailbox begins with a "From " line; a message file does not.
  char head[5] = {};
  const bool mbox = ::pread(fd, head, sizeof head, 0) == 5 && std::string_view(head, 5) == "From ";
  g_mime_parser_set_format(parser.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  auto options = parserOptions();
  auto dir = ScratchDir::make();
  if (!dir) return common::wrap("mail: ", dir.error());
  MailWalk walk(*dir, std::min(maxBytes, kArchiveMemberBytes));
  size_t messages = 0;
  while (!walk.full()) {
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!msg) break;
    ++messages;
    walk.message(msg.get(), 0);
    if (!mbox || g_mime_parser_eos(parser.get())) break;
  }
  if (messages == 0) return common::fail("mail: no message");
  return walk.take();
}

}  // namespace

Result<std::string> mailText(const std::string& path, int64_t maxBytes) {
  return common::guardFaults("mail panic: ", [&]() { return readMail(path, maxBytes); });
}

}  // namespace extract
