// The status row on its own.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "app/window/status_row.h"
#include "app_test_util.h"

namespace {

using apptest::q;

// Builds a status row with no window around it, sets texts just below, at and above the length
// limit, and reads the labels and the bar back by object name.
TEST(StatusRow, StatusTextIsCutAt62CodePoints) {
  app::StatusRow row(q("就绪"));
  auto* label = row.findChild<QLabel*>(QStringLiteral("statusLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), q("就绪"));
  // An emoji is one code point but two QString units: 63 of them are 126 units and must be cut to
  // 62 whole ones, not to 62 units.
  struct {
    QString in, shown;
  } cases[] = {
      {QString(62, QChar(u'索')), QString(62, QChar(u'索'))},
      {QString(63, QChar(u'索')), QString(62, QChar(u'索')) + q("…")},
      {QString(61, 'a') + q("😀"), QString(61, 'a') + q("😀")},  // 62 code points, 63 UTF-16 units
      {QString(62, 'a') + q("😀"), QString(62, 'a') + q("…")},
      {q("😀").repeated(63), q("😀").repeated(62) + q("…")},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    row.setStatus(c.in);
    EXPECT_EQ(label->text(), c.shown) << c.in.size();
  }
  row.setIndexedCount(12);
  EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("sideLabel"))->text(), q("已索引 12 个文件"));
  row.setProgress(40);
  EXPECT_EQ(row.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 40);
}

}  // namespace
