#include "platform/ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace tx {

namespace {
QStringList& shownTexts() {
  static QStringList texts;
  return texts;
}
}  // namespace

SnackBar::SnackBar(QWidget* window) : QWidget(window), label_(new QLabel(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("snackBar"));
  setAttribute(Qt::WA_StyledBackground);
  label_->setObjectName(QStringLiteral("snackBarText"));
  label_->setWordWrap(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(label_);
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

QColor SnackBar::currentBackground(const QWidget* context) {
  auto* host = hostOf(context, false);
  return host && !host->isHidden() ? host->background_ : QColor();
}

void SnackBar::hideCurrent(QWidget* context) {
  if (auto* host = hostOf(context, false)) host->dismiss();
}

QString SnackBar::currentText(const QWidget* context) {
  auto* host = hostOf(context, false);
  return host && !host->isHidden() ? host->label_->text() : QString();
}

const QStringList& SnackBar::history() { return shownTexts(); }
void SnackBar::clearHistory() { shownTexts().clear(); }

void SnackBar::present(const QString& text, milliseconds duration, const QColor& background) {
  dismiss();
  background_ = background;
  setStyleSheet(background.isValid()
                    ? QStringLiteral("QWidget#snackBar { background: %1; } QWidget#snackBar QLabel { color: #ffffff; }")
                          .arg(background.name())
                    : QString());
  label_->setText(text);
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

void SnackBar::place() {
  QWidget* window = parentWidget();
  const int margin = 16;
  const int width = qMin(window->width() - 2 * margin, 600);
  label_->setMaximumWidth(width - 32);
  resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
  adjustSize();
  resize(width, height());
  move((window->width() - width) / 2, window->height() - height() - margin);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tx
