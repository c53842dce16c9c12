/*
 * Builds a modal dialog around an Arabic calendar, suspends the calling coroutine until the dialog
 * closes, then turns its result into a date or nothing. The confirm button and activating a day
 * both end in accept, so they share one path to the selected date.
 */
#include "app/core/widgets/date_picker_dialog.h"

#include "app/core/widgets/date_time_fields.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickSpec spec) {
  using P = PageKit;
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(spec.name);
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  column->addWidget(P::label(dialog, spec.title, QStringLiteral("dialogTitle"), 18, true));
  auto* calendar = new ArabicCalendar(dialog);
  calendar->setObjectName(QStringLiteral("pickerCalendar"));
  // An invalid limit is skipped, which leaves the calendar's own bound on that side.
  if (spec.minimum.isValid()) calendar->setMinimumDate(spec.minimum);
  if (spec.maximum.isValid()) calendar->setMaximumDate(spec.maximum);
  // The calendar holds the start inside its range itself.
  if (spec.initial.isValid()) calendar->setSelectedDate(spec.initial);
  // Replaces the minimum size the calendar's constructor took from its size hint.
  calendar->setMinimumSize(360, 280);
  column->addWidget(calendar);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* no = P::button(dialog, spec.cancelText, QStringLiteral("cancelButton"), false);
  QPushButton* yes = P::button(dialog, spec.confirmText, QStringLiteral("confirmButton"));
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  yes->setDefault(true);
  // The calendar can be destroyed with its dialog while the coroutine waits; this pointer then
  // turns null, and even an accepted answer gives no date.
  QPointer<ArabicCalendar> picked(calendar);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  if (answer != QDialog::Accepted || !picked) co_return std::nullopt;
  co_return picked->selectedDate();
}
