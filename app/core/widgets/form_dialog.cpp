#include "app/core/widgets/form_dialog.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QCloseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

FormDialog::FormDialog(QWidget* parent, const QString& name, const QString& title, const QString& saveText,
                       AppIcon saveIcon, bool dismissible, int width)
    : QDialog(parent), dismissible_(dismissible) {
  using P = PageKit;
  setObjectName(name);
  setModal(true);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(width);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(12);
  outer->addWidget(P::label(this, title, QStringLiteral("dialogTitle"), 18, true));
  // The fields scroll inside the dialog once they are taller than the window it was opened from
  // allows, so the title and the buttons stay in sight and the window's messages below stay visible.
  fields_ = new FieldsArea(this);
  auto* content = new QWidget(fields_);
  content->setObjectName(QStringLiteral("dialogFields"));
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  fields_->setWidget(content);
  content->installEventFilter(this);
  outer->addWidget(fields_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  save_ = new IconButton(saveText, saveIcon, QStringLiteral("saveButton"), this);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!saving_) emit saveRequested();
  });
}

QSize FormDialog::FieldsArea::sizeHint() const {
  const QWidget* content = widget();
  if (!content) return QScrollArea::sizeHint();
  const QSize inner = content->sizeHint();
  return {inner.width(), inner.height() + 2 * frameWidth()};
}

FormDialog::FieldsArea::FieldsArea(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("dialogFieldsArea"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  PageKit::makeTransparent(this);
}

void FormDialog::showEvent(QShowEvent* event) {
  // Room is left above and below for the snack bar the dialog's failures are told in.
  int room = QWIDGETSIZE_MAX;
  if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
    room = window->height() - 2 * (tx::SnackBar::fixedHeight + 24);
  if (const QScreen* screen = this->screen()) room = std::min(room, screen->availableGeometry().height() - 48);
  if (room > 240) setMaximumHeight(room);
  // A window's first size stops at two thirds of the screen: the form takes the height its fields
  // ask for instead, up to what the window gives it, and scrolls only beyond that.
  // Resized only: the dialog's own show event then places it, centred over its window.
  if (!event->spontaneous()) {
    const int wanted = std::min(sizeHint().height(), maximumHeight());
    if (height() < wanted) resize(width(), wanted);
  }
  QDialog::showEvent(event);
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
  // A message shown under a field (or a row shown on a choice) makes the fields taller: the
  // dialog grows with them while the window has room, so nothing new waits below the fold.
  if (event->type() == QEvent::LayoutRequest && watched == fields_->widget() && isVisible())
    QMetaObject::invokeMethod(this, &FormDialog::growToFields, Qt::QueuedConnection);
  return QDialog::eventFilter(watched, event);
}

void FormDialog::growToFields() {
  if (isVisible()) growTo(std::min(sizeHint().height(), maximumHeight()));
}

void FormDialog::growTo(int wanted) {
  if (wanted <= height()) return;
  // Grown about its centre and kept on the screen, as it was placed.
  QRect frame(x(), y() - (wanted - height()) / 2, width(), wanted);
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.top() < room.top()) frame.moveTop(room.top());
  }
  setGeometry(frame);
}

void FormDialog::showField(QWidget* field) {
  // Widgets just shown take their places first.
  if (QLayout* layout = fields_->widget()->layout()) layout->activate();
  fields_->ensureWidgetVisible(field);
}

void FormDialog::setSaving(bool saving, const QString& busyText) {
  saving_ = saving;
  for (QWidget* input : inputs_)
    if (input) input->setEnabled(!saving);
  cancel_->setEnabled(!saving);
  save_->setBusy(saving, busyText);
}

void FormDialog::tell(const QString& text) { tx::SnackBar::show(parentWidget() ? parentWidget() : this, text); }

void FormDialog::tellFailure(const QString& text) {
  tx::SnackBar::show(parentWidget() ? parentWidget() : this, text, tx::SnackBar::defaultDuration,
                     failuresInErrorColor_ ? QColor(PageKit::red) : QColor());
}

void FormDialog::reject() {
  if (saving_ && !dismissible_) return;
  QDialog::reject();
}

void FormDialog::closeEvent(QCloseEvent* event) {
  if (saving_ && !dismissible_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

QLineEdit* FormDialog::addLine(const QString& label, const QString& name, const QString& hint) {
  column_->addWidget(PageKit::label(this, label, name + QStringLiteral("Label")));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  column_->addWidget(edit);
  addInput(edit);
  return edit;
}

QPlainTextEdit* FormDialog::addArea(const QString& label, const QString& name, int lines, const QString& hint) {
  column_->addWidget(PageKit::label(this, label, name + QStringLiteral("Label")));
  auto* area = new QPlainTextEdit(this);
  area->setObjectName(name);
  area->setPlaceholderText(hint);
  area->setTabChangesFocus(true);
  area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 16);
  column_->addWidget(area);
  addInput(area);
  return area;
}

QLabel* FormDialog::addErrorLine(const QString& name) {
  QLabel* error = PageKit::label(this, {}, name, 12, false, PageKit::red);
  error->hide();
  column_->addWidget(error);
  return error;
}

QString ownFailureText(const std::exception& failure) {
  QString text = tx::describe(failure).text;
  const int at = text.indexOf(QLatin1String("Exception: "));
  if (at >= 0) text.remove(at, 11);
  return text;
}
