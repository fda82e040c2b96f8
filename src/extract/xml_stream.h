// Streaming XML over expat with local names: "x:row" and "row" in any
// namespace both arrive as "row". The parser is freed on destruction.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

struct XML_ParserStruct;

namespace extract {

class ZipArchive;

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // attrs: expat's null-ended name/value pairs; look values up with attr().
  virtual void start(std::string_view name, const char** attrs) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // True once the handler wants no more of the document: parseEntry stops
  // feeding it (a reader that holds all the text it keeps).
  virtual bool done() const { return false; }
};

// The value of the attribute with the given local name, or nullptr.
const char* attr(const char** attrs, std::string_view local);

class XmlParser {
 public:
  // part names the document in error messages.
  XmlParser(XmlHandler& handler, std::string part);
  ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Parses the next piece; final marks the end of the document.
  common::Status feed(const char* data, size_t n, bool final);

 private:
  struct Free {
    void operator()(XML_ParserStruct* p) const;
  };
  std::unique_ptr<XML_ParserStruct, Free> parser_;
  std::string part_;
};

// Streams the entry at index through handler, until its end, until the
// handler is done, or until the stream is cut at a bound of the archive
// (ZipArchive::cutNote tells); the last two leave the document unfinished
// without an error.
common::Status parseEntry(const ZipArchive& zip, size_t index, XmlHandler& handler);

}  // namespace extract
