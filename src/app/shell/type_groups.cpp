/*
 * Holds the fixed table of file type groups and turns a selection, a set of indexes into that
 * table, into labels, saved names and extensions. Names are the stored form and indexes the
 * working form; typeNamesFor and typeSelectionFromNames convert between them. The summary and the
 * badge both build on typeNamesFor, so they agree on which entries count.
 */
#include "app/shell/type_groups.h"

#include "extract/formats.h"

namespace app {

const std::array<TypeGroup, kTypeGroupCount>& typeGroups() {
  // Built once, on the first call. A group's position is its number everywhere else, and its name
  // is what gets saved: a renamed group needs a mapping in typeSelectionFromNames, or saved
  // choices of it are lost.
  static const std::array<TypeGroup, kTypeGroupCount> kGroups{{
      {"全部文件类型", {}},
      {"电子表格", extract::extsOfKind(extract::FileKind::Spreadsheet)},
      {"Word 文档", extract::extsOfKind(extract::FileKind::Document)},
      {"PDF/OFD 文档", extract::extsOfKind(extract::FileKind::Pdf)},
      {"幻灯片", extract::extsOfKind(extract::FileKind::Slides)},
      {"电子书", extract::extsOfKind(extract::FileKind::Ebook)},
      {"文本/代码", extract::extsOfKind(extract::FileKind::TextAndCode)},
      {"图片", extract::extsOfKind(extract::FileKind::Image)},
      {"压缩包", extract::extsOfKind(extract::FileKind::Archive)},
      {"邮件", extract::extsOfKind(extract::FileKind::Mail)},
  }};
  return kGroups;
}

namespace {

// Leaves out group 0, which cannot be ticked, and guards the table lookups against numbers outside
// it.
bool valid(int g) { return g >= 1 && g < kTypeGroupCount; }

}  // namespace

std::string typeLabel(int group) {
  if (group < 0 || group >= kTypeGroupCount) return {};
  const TypeGroup& g = typeGroups()[static_cast<size_t>(group)];
  std::string out(g.name);
  if (group == 0) return out;
  out += "  [";
  for (size_t i = 0; i < g.exts.size(); ++i) {
    if (i) out += "; ";
    out += g.exts[i];
  }
  return out + "]";
}

std::string typeSummaryText(const TypeSelection& sel) {
  const std::vector<std::string> names = typeNamesFor(sel);
  if (names.empty()) return std::string(typeGroups()[0].name);
  std::string out = names[0];
  if (names.size() == 1) return out;
  out += "、";
  out += names[1];
  if (names.size() == 2) return out;
  out += " 等";
  out += std::to_string(names.size());
  out += "类";
  return out;
}

int typeBadgeGroup(const TypeSelection& sel) {
  const std::vector<std::string> names = typeNamesFor(sel);
  if (names.size() != 1) return 0;
  // The one name may come from a set with ignored entries too: {0, 3} has one name, and this loop
  // passes over 0 to return 3.
  for (int g : sel) {
    if (valid(g)) return g;
  }
  return 0;
}

std::vector<std::string> typeNamesFor(const TypeSelection& sel) {
  std::vector<std::string> out;
  for (int g : sel) {  // a set iterates in table order
    if (valid(g)) out.emplace_back(typeGroups()[static_cast<size_t>(g)].name);
  }
  return out;
}

TypeSelection typeSelectionFromNames(const std::vector<std::string>& names) {
  TypeSelection sel;
  for (const auto& n : names) {
    // Settings saved before the PDF group took in OFD name it so.
    if (n == "PDF 文档") sel.insert(3);
    for (int g = 1; g < kTypeGroupCount; ++g) {
      if (typeGroups()[static_cast<size_t>(g)].name == n) sel.insert(g);
    }
  }
  // The set merges duplicates, so a list with both the old and the new PDF name gives group 3
  // once.
  return sel;
}

std::vector<std::string> typeExtsFor(const TypeSelection& sel) {
  std::vector<std::string> out;
  for (int g : sel) {
    if (!valid(g)) continue;
    for (auto e : typeGroups()[static_cast<size_t>(g)].exts) out.emplace_back(e);
  }
  return out;
}

}  // namespace app
