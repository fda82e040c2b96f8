/*
 * Keeps two combo boxes in step with the saved settings and turns those settings into the date and
 * size bounds of a search. Row n of a combo is entry n of its table, and one custom row follows
 * the last entry. A pick is stored through prefs_, then showSaved redraws both combos and changed
 * is emitted. applyTo reads the settings and not the combos, so a choice counts only once it is
 * saved.
 */
#include "app/filters/range_filters.h"

#include <QComboBox>
#include <QDate>
#include <ctime>
#include <iterator>
#include <optional>

#include "app/filters/date_range_dialog.h"
#include "app/filters/size_range_dialog.h"
#include "app/prefs/preferences.h"
#include "app/window/icons.h"
#include "app/window/widgets.h"
#include "common/byte_size.h"
#include "common/date_range.h"

namespace app {
namespace {

// One fixed row of a combo: the key that is saved, the text that is shown and the preset that
// applyTo resolves.
template <class Preset>
struct Choice {
  const char* key;  // in settings.json; empty for the first, "any" choice
  const char* label;
  Preset preset;
};

using common::DatePreset;
using common::SizePreset;

// The order is the row order. A renamed key would make settings saved under the old one fall back
// to the first row.
const Choice<DatePreset> kDates[] = {
    {"", "不限时间", DatePreset::Any},
    {"today", "今天", DatePreset::Today},
    {"7d", "最近 7 天", DatePreset::Last7Days},
    {"30d", "最近 30 天", DatePreset::Last30Days},
    {"this_year", "今年", DatePreset::ThisYear},
    {"last_year", "去年", DatePreset::LastYear},
};
const Choice<SizePreset> kSizes[] = {
    {"", "不限大小", SizePreset::Any},
    {"lt100k", "小于 100 KB", SizePreset::Under100K},
    {"100k-1m", "100 KB–1 MB", SizePreset::From100KTo1M},
    {"1m-16m", "1–16 MB", SizePreset::From1MTo16M},
    {"gt16m", "大于 16 MB", SizePreset::Over16M},
};
constexpr const char* kCustom = "custom";
// The custom row sits just past the table: six date entries occupy rows 0 to 5, so it is row 6;
// for the five sizes it is row 5.
constexpr int kDateCustomRow = static_cast<int>(std::size(kDates));
constexpr int kSizeCustomRow = static_cast<int>(std::size(kSizes));

// The row of a saved key: unknown keys read as the first choice.
template <class Preset, size_t N>
int rowOf(const Choice<Preset> (&choices)[N], const std::string& key, int customRow) {
  // The custom key is not in the tables, so the caller says which row stands for it. In kDates
  // "7d" gives 2.
  if (key == kCustom) return customRow;
  for (size_t i = 0; i < N; ++i) {
    if (key == choices[i].key) return static_cast<int>(i);
  }
  return 0;
}

// Empty or malformed text gives an invalid QDate, which DateRangeDialog reads as today for the
// start and as an open end for the last day.
QDate isoDate(const std::string& s) {
  return QDate::fromString(QString::fromStdString(s), Qt::ISODate);
}

QString customDateText(const Settings& s) {
  // An empty DateTo is the open end: from 2024-01-05 on, this reads "2024-01-05 至 今天".
  const QString to = s.DateTo.empty() ? QStringLiteral("今天") : QString::fromStdString(s.DateTo);
  return QString::fromStdString(s.DateFrom) + QStringLiteral(" 至 ") + to;
}

QString customSizeText(const Settings& s) {
  const QString lo = QString::fromStdString(s.SizeMin), hi = QString::fromStdString(s.SizeMax);
  // Either bound may be missing; with neither, the text is the same as that of the "any" row.
  if (lo.isEmpty() && hi.isEmpty()) return QStringLiteral("不限大小");
  if (hi.isEmpty()) return QStringLiteral("至少 ") + lo;
  if (lo.isEmpty()) return QStringLiteral("至多 ") + hi;
  return lo + QStringLiteral(" 至 ") + hi;
}

template <class Preset, size_t N>
QComboBox* choiceCombo(const char* name, const Choice<Preset> (&choices)[N], int minW) {
  auto* c = fixedCombo(name, minW, 26);
  // Added in table order, because the handlers index the table with the row number.
  for (const auto& ch : choices) c->addItem(QString::fromUtf8(ch.label));
  c->addItem(QString());  // the custom row, labelled by showSaved
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}

}  // namespace

RangeFilters::RangeFilters(Preferences& prefs, QWidget* parent) : QWidget(parent), prefs_(prefs) {
  setObjectName(QStringLiteral("rangeFilters"));
  dateCombo_ = choiceCombo("dateCombo", kDates, 130);
  sizeCombo_ = choiceCombo("sizeCombo", kSizes, 130);
  auto* dateIcon = iconView("dateIcon");
  auto* sizeIcon = iconView("sizeIcon");
  if (const QPixmap p = iconBitmap("calendar"); !p.isNull()) dateIcon->setPixmap(p);
  if (const QPixmap p = iconBitmap("filesize"); !p.isNull()) sizeIcon->setPixmap(p);
  auto* row = rowLayout(this);
  row->addWidget(dateIcon);
  row->addWidget(plainLabel(QStringLiteral("修改日期")));
  row->addWidget(dateCombo_);
  row->addSpacing(12);
  row->addWidget(sizeIcon);
  row->addWidget(plainLabel(QStringLiteral("大小")));
  row->addWidget(sizeCombo_);
  // activated, not currentIndexChanged: choosing 自定义 again edits the range.
  connect(dateCombo_, &QComboBox::activated, this, &RangeFilters::onDateActivated);
  connect(sizeCombo_, &QComboBox::activated, this, &RangeFilters::onSizeActivated);
  // Setting the index from code does not fire activated, so neither this nor a later redraw is
  // mistaken for a user's choice.
  showSaved();
}

void RangeFilters::showSaved() {
  const Settings& s = prefs_.settings();
  const bool dateCustom = s.DateFilter == kCustom;
  // The custom row spells out its range only while it is the saved choice; otherwise it goes back
  // to the inviting text.
  dateCombo_->setItemText(kDateCustomRow, dateCustom ? customDateText(s) : QStringLiteral("自定义范围…"));
  dateCombo_->setCurrentIndex(rowOf(kDates, s.DateFilter, kDateCustomRow));
  const bool sizeCustom = s.SizeFilter == kCustom;
  sizeCombo_->setItemText(kSizeCustomRow, sizeCustom ? customSizeText(s) : QStringLiteral("自定义…"));
  sizeCombo_->setCurrentIndex(rowOf(kSizes, s.SizeFilter, kSizeCustomRow));
}

void RangeFilters::onDateActivated(int row) {
  const Settings& s = prefs_.settings();
  if (row == kDateCustomRow) {
    // The dialog starts from the saved dates. Presets are stored with empty dates, so after one of
    // them it is handed two invalid dates.
    DateRangeDialog dialog(isoDate(s.DateFrom), isoDate(s.DateTo), window());
    if (dialog.exec() == QDialog::Accepted) {
      const QDate last = dialog.last();
      // Dates are stored as ISO text, such as 2024-05-01, and an open end as an empty string.
      prefs_.setDateFilter(kCustom, dialog.first().toString(Qt::ISODate).toStdString(),
                           last.isValid() ? last.toString(Qt::ISODate).toStdString() : "");
    }
  } else if (row >= 0 && row < kDateCustomRow) {
    prefs_.setDateFilter(kDates[row].key, "", "");
  }
  showSaved();  // a cancelled dialog goes back to the earlier choice
  emit changed();
}

void RangeFilters::onSizeActivated(int row) {
  const Settings& s = prefs_.settings();
  if (row == kSizeCustomRow) {
    SizeRangeDialog dialog(QString::fromStdString(s.SizeMin), QString::fromStdString(s.SizeMax),
                           window());
    if (dialog.exec() == QDialog::Accepted) {
      // Both bounds empty would be a custom filter that filters nothing, so it is stored under the
      // "any" key instead.
      if (dialog.min().isEmpty() && dialog.max().isEmpty()) {
        prefs_.setSizeFilter("", "", "");  // no bound at all is any size
      } else {
        // The bounds are stored as text and turned into byte counts only in applyTo.
        prefs_.setSizeFilter(kCustom, dialog.min().toStdString(), dialog.max().toStdString());
      }
    }
  } else if (row >= 0 && row < kSizeCustomRow) {
    prefs_.setSizeFilter(kSizes[row].key, "", "");
  }
  // Also undoes the combo's move to the custom row when the dialog was cancelled or ended as any
  // size.
  showSaved();
  emit changed();
}

// Only redraws: the settings have to be back at their defaults before this is called.
void RangeFilters::reset() { showSaved(); }

// Overwrites the four date and size bounds in o and leaves its other fields alone.
void RangeFilters::applyTo(store::SearchOpts& o) const {
  const Settings& s = prefs_.settings();
  // Presets are resolved against this moment for each call, so a window left open overnight does
  // not search yesterday's "today".
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  common::TimeRange when;
  if (s.DateFilter == kCustom) {
    // Without a readable first day the whole date range stays at its default, even if DateTo is
    // set.
    if (const auto first = common::parseIsoDate(s.DateFrom)) {
      when = common::daysRange(*first, common::parseIsoDate(s.DateTo), now);
    }
  } else {
    // Custom was handled above, so 0 is passed for its row and the result stays inside the table;
    // an unknown key lands on Any.
    when = common::presetRange(kDates[rowOf(kDates, s.DateFilter, 0)].preset, now);
  }
  o.ModifiedFrom = when.from;
  o.ModifiedBefore = when.before;

  common::SizeRange size;
  if (s.SizeFilter == kCustom) {
    // An empty bound is not parsed, so that side keeps its default and the other still applies.
    if (!s.SizeMin.empty()) size.min = common::parseByteSize(s.SizeMin);
    if (!s.SizeMax.empty()) size.max = common::parseByteSize(s.SizeMax);
  } else {
    size = common::presetRange(kSizes[rowOf(kSizes, s.SizeFilter, 0)].preset);
  }
  o.MinSize = size.min;
  o.MaxSize = size.max;
}

}  // namespace app
