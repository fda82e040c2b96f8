// A minimal PDF writer for tests and benchmarks: pages of ASCII strings in
// Helvetica at given positions, with a chosen MediaBox on the page or only
// on the parent page tree node. Real documents come from LibreOffice; this
// covers what an office program cannot be asked to write.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace testpdf {

using Box = std::array<double, 4>;

struct Show {
  double x = 0, y = 0, size = 10;
  std::string text;  // ASCII
};

struct Page {
  std::vector<Show> shows;
  std::optional<Box> mediaBox;  // absent: inherited from the page tree
  int rotate = 0;
};

struct Doc {
  std::vector<Page> pages;
  std::optional<Box> treeMediaBox;  // on the root page tree node
};

inline std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// " /Key [x0 y0 x1 y1]", or nothing without a box.
inline std::string boxEntry(const char* key, const std::optional<Box>& b) {
  if (!b) return {};
  std::string s = " /";
  s += key;
  s += " [";
  for (double v : *b) s += num(v) + " ";
  s.back() = ']';
  return s;
}

inline std::string content(const Page& p) {
  std::string s;
  for (const auto& sh : p.shows) {
    s += "BT /F1 " + num(sh.size) + " Tf " + num(sh.x) + " " + num(sh.y) + " Td (";
    for (char c : sh.text) {
      if (c == '(' || c == ')' || c == '\\') s += '\\';
      s += c;
    }
    s += ") Tj ET\n";
  }
  return s;
}

// A file of these object bodies, numbered from 1; object 1 is the catalog.
inline std::string fromObjects(const std::vector<std::string>& objs) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Objects: 1 catalog, 2 page tree, 3 font, then per page its page object
// and its content stream.
inline std::string build(const Doc& d) {
  std::vector<std::string> objs;
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < d.pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(d.pages.size()) +
                 boxEntry("MediaBox", d.treeMediaBox) + " >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < d.pages.size(); ++i) {
    const Page& p = d.pages[i];
    std::string page = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents ";
    page += std::to_string(5 + 2 * i) + " 0 R" + boxEntry("MediaBox", p.mediaBox);
    if (p.rotate) page += " /Rotate " + std::to_string(p.rotate);
    objs.push_back(page + " >>");
    const std::string c = content(p);
    objs.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "endstream");
  }
  return fromObjects(objs);
}

}  // namespace testpdf
