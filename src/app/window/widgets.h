// Small construction helpers shared by the window's panes, so every pane
// lays out its rows with the same gaps and names its widgets the same way.
#pragma once

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace app {

inline constexpr int kGap = 6;  // between the children of every composite

inline QHBoxLayout* rowLayout(QWidget* owner = nullptr) {
  auto* l = owner ? new QHBoxLayout(owner) : new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kGap);
  return l;
}

inline QVBoxLayout* columnLayout(QWidget* owner) {
  auto* l = new QVBoxLayout(owner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kGap);
  return l;
}

// Object names are the role names tests and styles find widgets by.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Labels show file names and messages as they are, never as markup.
inline QLabel* plainLabel(const QString& text = QString()) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A label's new text; the fixed-width labels do not lay the window out again.
inline void setLabelTextRaw(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}

inline QComboBox* fixedCombo(const char* name, int minW, int minH) {
  auto* c = named(new QComboBox, name);
  c->setMinimumSize(minW, minH);
  return c;
}

inline QLabel* iconView(const char* name) {
  auto* l = named(plainLabel(), name);
  l->setMaximumSize(24, 24);
  return l;
}

// Whether a drop-down's list is showing.
inline bool listOpen(const QComboBox* c) { return c && c->view() && c->view()->isVisible(); }

}  // namespace app
