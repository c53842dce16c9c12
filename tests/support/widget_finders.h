#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTest>

namespace testing {

// The widget of that type and name under root; null when there is no root or no such widget.
template <typename T = QWidget>
T* in(const QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// The visible dialog of that name: one of `within`'s own dialogs when it is given, otherwise any
// window of the program; null when none shows.
inline QDialog* openDialog(const QString& name, const QWidget* within = nullptr) {
  if (within) {
    for (QDialog* d : within->findChildren<QDialog*>(name))
      if (d->isVisible()) return d;
    return nullptr;
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) return d;
  return nullptr;
}

// The file dialog that shows now, whatever its name; null when none does.
inline QFileDialog* openFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Makes the window the active one, for keys sent to it. Under the offscreen platform a framed
// dialog gives the activation back to the window under it once its frame is set; a desktop
// activates it.
inline bool activated(QWidget* window) {
  if (!window) return false;
  window->activateWindow();
  return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The same, waited for until it shows; null when it has not shown in time.
inline QDialog* waitForDialog(const QString& name, const QWidget* within = nullptr, int timeout = 5000) {
  QDialog* dialog = nullptr;
  return QTest::qWaitFor([&] { return (dialog = openDialog(name, within)) != nullptr; }, timeout) ? dialog : nullptr;
}

// The texts of the labels of that name under root (of every label when the name is empty), in the
// order they were made.
inline QStringList labelTexts(const QWidget* root, const QString& name = {}) {
  QStringList out;
  if (!root) return out;
  for (const QLabel* label : root->findChildren<QLabel*>(name)) out << label->text();
  return out;
}

// The first label under root that shows exactly this text (only a visible one unless told).
inline QLabel* labelWithText(const QWidget* root, const QString& text, bool visibleOnly = true) {
  if (!root) return nullptr;
  for (QLabel* label : root->findChildren<QLabel*>())
    if (label->text() == text && (!visibleOnly || label->isVisible())) return label;
  return nullptr;
}

// The first button of that type (and name, when given) under root whose label is exactly this text.
template <typename Button = QAbstractButton>
Button* buttonWithText(const QWidget* root, const QString& text, const QString& name = {}) {
  if (!root) return nullptr;
  for (Button* button : root->findChildren<Button*>(name))
    if (button->text() == text) return button;
  return nullptr;
}

// Which way a button's arrow icon points: the ink of its middle rows lies mostly on the side it
// points to (the tip is drawn further out than the tail's notch). -1 left, +1 right, 0 no ink.
inline int arrowDirection(const QAbstractButton* button) {
  if (!button || button->icon().isNull()) return 0;
  const QImage image = button->icon().pixmap(button->iconSize()).toImage();
  double weighted = 0, total = 0;
  for (int y = image.height() * 2 / 5; y < image.height() * 3 / 5; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = qAlpha(image.pixel(x, y));
      weighted += alpha * (x + 0.5);
      total += alpha;
    }
  if (total == 0) return 0;
  return weighted / total < image.width() / 2.0 ? -1 : 1;
}

}  // namespace testing
