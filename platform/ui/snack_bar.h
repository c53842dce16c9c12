#pragma once

#include "platform/async/async.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tx {

// Short messages floating over the bottom of a window. One at a time: a new one hides the
// current one first. The host is created on first use as a child of the context's window.
class SnackBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr milliseconds defaultDuration{4000};
  // Every message has this height, whatever its length: a text longer than two lines is cut
  // with an ellipsis (the whole text stays the tooltip and currentText()).
  static constexpr int fixedHeight = 64;
  static constexpr int maxWidth = 600;
  // A message that offers something to do stays long enough to be acted on.
  static constexpr milliseconds actionDuration{8000};

  // Shows the text over the window of context; does nothing without a context. A valid background
  // colours the message (a success in green, a failure in red), else it has the theme's look.
  static void show(QWidget* context, const QString& text, milliseconds duration = defaultDuration,
                   const QColor& background = QColor());
  // The same with a button beside the text ("snackBarAction"): pressing it runs `act` and
  // dismisses the message.
  static void showWithAction(QWidget* context, const QString& text, const QString& actionText,
                             std::function<void()> act, milliseconds duration = actionDuration);
  // The label of the button of the message shown over the window of context; empty when it has none.
  static QString currentAction(const QWidget* context);
  // The background of the message shown over the window of context; invalid for the theme's look.
  static QColor currentBackground(const QWidget* context);
  // Hides the message shown over the window of context, if any.
  static void hideCurrent(QWidget* context);
  // The text shown over the window of context; empty when none is shown.
  static QString currentText(const QWidget* context);
  // Messages stand above the control wherever it is in sight, also inside a scrolling column (a
  // form's save button, whose outcome the message tells).
  static void keepClear(QWidget* control);
  // Every text shown in this process, oldest first (diagnostics and tests).
  static const QStringList& history();
  static void clearHistory();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SnackBar(QWidget* window);
  static SnackBar* hostOf(const QWidget* context, bool create);
  void present(const QString& text, milliseconds duration, const QColor& background,
               const QString& actionText = {}, std::function<void()> act = {});
  void dismiss();
  void place();
  // The text as shown: wrapped to at most two lines of the label's width, the rest elided.
  QString fitted(const QString& text, int width) const;

  QLabel* label_;
  QPushButton* action_;
  std::function<void()> act_;
  QString text_;
  QTimer* timer_;
  QColor background_;
};

}  // namespace tx
