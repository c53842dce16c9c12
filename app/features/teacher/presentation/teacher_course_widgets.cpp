#include "app/features/teacher/presentation/teacher_course_widgets.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace teachercourse {

using P = PageKit;

FormDialog::FormDialog(QWidget* parent, const QString& name, const QString& title, const QString& saveText,
                       AppIcon saveIcon, bool dismissible, int width)
    : QDialog(parent), dismissible_(dismissible) {
  setObjectName(name);
  setModal(true);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(width);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(12);
  outer->addWidget(P::label(this, title, QStringLiteral("dialogTitle"), 18, true));
  column_ = new QVBoxLayout;
  column_->setSpacing(8);
  outer->addLayout(column_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  save_ = new IconButton(saveText, saveIcon, QStringLiteral("saveButton"), this);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!saving_) emit saveRequested();
  });
}

void FormDialog::setSaving(bool saving, const QString& busyText) {
  saving_ = saving;
  for (QWidget* input : inputs_)
    if (input) input->setEnabled(!saving);
  cancel_->setEnabled(!saving);
  save_->setBusy(saving, busyText);
}

void FormDialog::tell(const QString& text) { tx::SnackBar::show(parentWidget() ? parentWidget() : this, text); }

void FormDialog::reject() {
  if (saving_ && !dismissible_) return;
  QDialog::reject();
}

QLineEdit* FormDialog::addLine(const QString& label, const QString& name, const QString& hint) {
  column_->addWidget(P::label(this, label, name + QStringLiteral("Label")));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  column_->addWidget(edit);
  addInput(edit);
  return edit;
}

QPlainTextEdit* FormDialog::addArea(const QString& label, const QString& name, int lines, const QString& hint) {
  column_->addWidget(P::label(this, label, name + QStringLiteral("Label")));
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
  QLabel* error = P::label(this, {}, name, 12, false, P::red);
  error->hide();
  column_->addWidget(error);
  return error;
}

QCoro::Task<> saveWithin(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                         QString lead) {
  dialog->setSaving(true, busyText);
  try {
    QCoro::Task<> task = write();
    co_await std::move(task);
  } catch (const std::exception& e) {
    if (!dialog) co_return;
    dialog->setSaving(false, {});
    dialog->tell(lead + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (dialog) dialog->accept();
}

QCoro::Task<bool> confirm(QWidget* parent, QString name, QString title, QString text, QString yesText, bool redYes) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setModal(true);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setMinimumWidth(420);
  auto* col = new QVBoxLayout(dialog);
  col->setSpacing(12);
  col->addWidget(P::label(dialog, title, QStringLiteral("dialogTitle"), 18, true));
  col->addWidget(P::label(dialog, text, QStringLiteral("dialogText")));
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* no = P::button(dialog, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  QPushButton* yes = P::button(dialog, yesText, QStringLiteral("confirmButton"), redYes);
  if (redYes)
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                                      "padding: 8px 18px; }")
                           .arg(P::red.name()));
  row->addWidget(no);
  row->addWidget(yes);
  col->addLayout(row);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  const int answer = co_await tx::openDialog(dialog);
  co_return answer == QDialog::Accepted;
}

std::optional<QDateTime> readTime(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(QString(trimmed).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at;
}

QString two(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

QString localStamp(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  return QString::number(local.date().year()) + QLatin1Char('/') + two(local.date().month()) + QLatin1Char('/') +
         two(local.date().day()) + QStringLiteral(" - ") + two(local.time().hour()) + QLatin1Char(':') +
         two(local.time().minute());
}

QLabel* startAligned(QLabel* label) {
  label->setAlignment((label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignAbsolute | Qt::AlignVCenter);
  return label;
}

}  // namespace teachercourse
