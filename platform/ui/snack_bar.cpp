#include "platform/ui/snack_bar.h"
#include "platform/ui/plain_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFontMetrics>
#include <QTextLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace tx {

namespace {
QStringList& shownTexts() {
  static QStringList texts;
  return texts;
}
}  // namespace

SnackBar::SnackBar(QWidget* window)
    : QWidget(window), label_(tx::plainLabel({}, this)), action_(new QPushButton(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("snackBar"));
  setAttribute(Qt::WA_StyledBackground);
  label_->setObjectName(QStringLiteral("snackBarText"));
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
  label_->setTextFormat(Qt::PlainText);
  setFixedHeight(fixedHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 6, 16, 6);
  layout->addWidget(label_, 1);
  action_->setObjectName(QStringLiteral("snackBarAction"));
  action_->setFlat(true);
  action_->setCursor(Qt::PointingHandCursor);
  action_->hide();
  layout->addWidget(action_);
  connect(action_, &QPushButton::clicked, this, [this] {
    // Taken first: what it runs may show another message.
    std::function<void()> act = std::move(act_);
    dismiss();
    if (act) act();
  });
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SnackBar::dismiss);
  window->installEventFilter(this);
  QWidget::hide();
}

SnackBar* SnackBar::hostOf(const QWidget* context, bool create) {
  if (!context) return nullptr;
  QWidget* window = context->window();
  if (!window) return nullptr;
  auto* host = window->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
  if (!host && create) host = new SnackBar(window);
  return host;
}

void SnackBar::show(QWidget* context, const QString& text, milliseconds duration, const QColor& background) {
  if (auto* host = hostOf(context, true)) host->present(text, duration, background);
}

void SnackBar::showWithAction(QWidget* context, const QString& text, const QString& actionText,
                              std::function<void()> act, milliseconds duration) {
  if (auto* host = hostOf(context, true)) host->present(text, duration, QColor(), actionText, std::move(act));
}

QString SnackBar::currentAction(const QWidget* context) {
  auto* host = hostOf(context, false);
  return host && !host->isHidden() && !host->action_->isHidden() ? host->action_->text() : QString();
}

QColor SnackBar::currentBackground(const QWidget* context) {
  auto* host = hostOf(context, false);
  return host && !host->isHidden() ? host->background_ : QColor();
}

void SnackBar::hideCurrent(QWidget* context) {
  if (auto* host = hostOf(context, false)) host->dismiss();
}

QString SnackBar::currentText(const QWidget* context) {
  auto* host = hostOf(context, false);
  return host && !host->isHidden() ? host->text_ : QString();
}

const QStringList& SnackBar::history() { return shownTexts(); }
void SnackBar::clearHistory() { shownTexts().clear(); }

void SnackBar::present(const QString& text, milliseconds duration, const QColor& background,
                       const QString& actionText, std::function<void()> act) {
  dismiss();
  act_ = std::move(act);
  action_->setText(actionText);
  action_->setAccessibleName(actionText);
  action_->setVisible(!actionText.isEmpty());
  background_ = background;
  setStyleSheet(background.isValid()
                    ? QStringLiteral("QWidget#snackBar { background: %1; } QWidget#snackBar QLabel { color: #ffffff; }")
                          .arg(background.name())
                    : QString());
  text_ = text;
  label_->setToolTip(tx::plainToolTip(text));
  shownTexts().append(text);
  place();
  QWidget::show();
  raise();
  timer_->start(scaled(duration));
}

void SnackBar::dismiss() {
  timer_->stop();
  QWidget::hide();
}

namespace {

const char* const keepClearProperty = "snackKeepsClear";

// Where a control the message must not cover shows in the window: a control the window keeps in
// one place at its foot (a composer, a dialog's "إغلاق", a bar of buttons), or one in use or marked
// to be kept clear (a form's "حفظ" that the message answers), of which only the part in sight of
// its scrolling column counts. Empty for any other widget: buttons of a scrolling list, which the
// reader can move out of the way.
QRect footPlace(const QWidget* widget, const QWidget* window) {
  // A dialog opened over the window is a window of its own, with a snack bar of its own.
  if (!widget->isVisible() || widget->window() != window) return {};
  const bool small = qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget);
  // The control in use (the button just pressed, the field being typed in) is kept clear too; a
  // list or a text area with the keyboard is the reader's to scroll.
  const bool marked = widget->property(keepClearProperty).toBool() || (small && widget->hasFocus());
  if (!marked && !(small || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)))
    return {};
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
    if (!up->isVisible()) return {};
    if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up)) {
      if (!marked) return {};
      const QWidget* view = scroll->viewport();
      shown &= QRect(view->mapTo(window, QPoint(0, 0)), view->size());
    }
  }
  return shown;
}

}  // namespace

void SnackBar::place() {
  QWidget* window = parentWidget();
  const int margin = 16;
  const int width = qMax(qMin(window->width() - 2 * margin, maxWidth), 120);
  const int actionWidth = action_->isHidden() ? 0 : action_->sizeHint().width() + 8;
  label_->setText(fitted(text_, width - 32 - actionWidth));
  resize(width, fixedHeight);
  // At the window's foot, above the controls that stand there: a message never covers the chat's
  // composer or a dialog's "إغلاق". It climbs no higher than the window's middle.
  QRect bar((window->width() - width) / 2, window->height() - fixedHeight - margin, width, fixedHeight);
  const int highest = window->height() / 2 - fixedHeight / 2;
  QList<QRect> footControls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget == this || isAncestorOf(widget)) continue;
    const QRect shown = footPlace(widget, window);
    if (!shown.isEmpty() && shown.bottom() > highest) footControls.append(shown);
  }
  for (bool moved = true; moved && bar.top() > highest;) {
    moved = false;
    for (const QRect& control : footControls)
      if (control.intersects(bar)) {
        bar.moveBottom(control.top() - 8);
        moved = true;
      }
  }
  if (bar.top() < highest) bar.moveTop(highest);
  move(bar.topLeft());
}

void SnackBar::keepClear(QWidget* control) {
  if (control) control->setProperty(keepClearProperty, true);
}

QString SnackBar::fitted(const QString& text, int width) const {
  const QFontMetrics metrics(label_->font());
  QTextLayout layout(text, label_->font());
  layout.beginLayout();
  QString shown;
  for (int line = 0; line < 2; ++line) {
    QTextLine row = layout.createLine();
    if (!row.isValid()) break;
    row.setLineWidth(width);
    if (line == 1) shown += QLatin1Char('\n');
    if (line == 1 && row.textStart() + row.textLength() < text.size())
      shown += metrics.elidedText(text.mid(row.textStart()).simplified(), Qt::ElideRight, width);
    else shown += text.mid(row.textStart(), row.textLength()).trimmed();
  }
  layout.endLayout();
  return shown.isEmpty() ? text : shown;
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tx
