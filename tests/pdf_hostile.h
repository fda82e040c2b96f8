// PDFs that make a reader spend far more than their size: content streams
// that inflate a thousandfold, one stream drawn many times, and long
// documents. For the tests and benchmarks of the PDF reader's limits.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_writer.h"

namespace testpdf {

// unit repeated times over, compressed by zlib as a stream of itself, so
// that the inflated size never has to be held here.
inline std::string deflateRepeated(std::string_view unit, size_t times) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::string out;
  char buf[65536];
  auto pump = [&](int flush) {
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (size_t i = 0; i < times; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(unit.data()));
    z.avail_in = static_cast<uInt>(unit.size());
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&z);
  return out;
}

// One page of text: lines of words in Helvetica 10, inside a letter page.
inline std::string textPageContent(int lines, const std::string& line) {
  std::string s = "BT /F1 10 Tf 12 TL 40 760 Td\n";
  for (int i = 0; i < lines; ++i) s += "(" + line + ") Tj T*\n";
  return s + "ET\n";
}

// A content stream: unit times over, deflated or as it is.
struct Stream {
  std::string unit;
  size_t times = 1;
  bool flate = false;
};

// Pages that draw content streams by number; a page drawing one stream
// many times lists it as often in its Contents array.
struct StreamDoc {
  std::vector<Stream> streams;
  std::vector<std::vector<size_t>> pages;
};

// Objects: 1 catalog, 2 page tree, 3 font, the streams, then the pages.
inline std::string buildStreams(const StreamDoc& d) {
  std::vector<std::string> objs;
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  const size_t firstStream = 4, firstPage = firstStream + d.streams.size();
  std::string kids;
  for (size_t i = 0; i < d.pages.size(); ++i) kids += std::to_string(firstPage + i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(d.pages.size()) +
                 " /MediaBox [0 0 612 792] >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (const Stream& s : d.streams) {
    std::string data;
    if (s.flate) {
      data = deflateRepeated(s.unit, s.times);
    } else {
      for (size_t i = 0; i < s.times; ++i) data += s.unit;
    }
    objs.push_back("<< /Length " + std::to_string(data.size()) + (s.flate ? " /Filter /FlateDecode" : "") +
                   " >>\nstream\n" + data + "\nendstream");
  }
  for (const auto& drawn : d.pages) {
    std::string contents = "[";
    for (size_t s : drawn) contents += std::to_string(firstStream + s) + " 0 R ";
    contents.back() = ']';
    objs.push_back("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " + contents +
                   " >>");
  }
  return fromObjects(objs);
}

inline const std::string kPangram = "the quick brown fox jumps over the lazy dog 0123456789";

// One page whose content stream inflates to about inflatedBytes of text.
inline std::string flateBomb(size_t inflatedBytes) {
  const std::string unit = textPageContent(60, kPangram);
  return buildStreams({{{unit, inflatedBytes / unit.size() + 1, true}}, {{0}}});
}

// pages pages that each draw one small page of text times over.
inline std::string sharedStream(size_t pages, size_t times) {
  return buildStreams({{{textPageContent(60, kPangram), 1, true}},
                       std::vector<std::vector<size_t>>(pages, std::vector<size_t>(times, 0))});
}

}  // namespace testpdf
