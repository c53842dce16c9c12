#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace testing {

// The object name of the control the keyboard is on; empty when none is.
inline QString focusedName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QString();
}

// Presses Tab (Shift+Tab when `back`) on whatever has the keyboard until the control named `name`
// has it: what a user without a mouse does to reach it. False when `most` presses do not reach it
// (a field that keeps the keyboard, a control out of the Tab order).
inline bool tabTo(const QString& name, int most = 60, bool back = false) {
  for (int i = 0; i < most && focusedName() != name; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  }
  return focusedName() == name;
}

}  // namespace testing
