// The groups of file types a search can be narrowed to, and the texts the
// type selector and its dialog show for a choice of them.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct TypeGroup {
  std::string_view name;
  std::vector<std::string_view> exts;  // the kind's rows of the table of formats; none for group 0
};

inline constexpr int kTypeGroupCount = 10;

// Group 0 stands for all types; the others are the groups that can be ticked.
const std::array<TypeGroup, kTypeGroupCount>& typeGroups();

// The chosen groups, each from 1 up; empty means all types.
using TypeSelection = std::set<int>;

// "电子表格  [.xlsx; .xls; …]"; group 0 is its name alone.
std::string typeLabel(int group);
// "全部文件类型", one or two names joined by "、", or "A、B 等3类".
std::string typeSummaryText(const TypeSelection& sel);
// The group whose icon stands for the choice: the one chosen group, else 0.
int typeBadgeGroup(const TypeSelection& sel);
// The names of the chosen groups in table order, as the settings keep them.
std::vector<std::string> typeNamesFor(const TypeSelection& sel);
// The choice saved as names; names of no group are ignored.
TypeSelection typeSelectionFromNames(const std::vector<std::string>& names);
// The extensions a search keeps; empty keeps every type.
std::vector<std::string> typeExtsFor(const TypeSelection& sel);

}  // namespace app
