/*
 * Lets a teacher fill in an assignment and choose when it is due. pickDueTime shows two modal
 * pickers in turn, day then time, both built by pickerDialog and awaited by dueFieldPicked.
 * AssignmentDialog keeps the choice in due: chooseDue sets it, the clear button empties it, and
 * showDue brings the buttons in line after either. values checks the typed fields and hands them
 * out together with due.
 */
#include "app/features/teacher/presentation/lesson_assignments.h"

#include "app/core/format/value_text.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/date_time_fields.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// Builds a picker without its field: the title is at layout index 0 and the button row at index 1.
// The dialog is a child of parent and goes with it.
QDialog* pickerDialog(QWidget* parent, const QString& name, const QString& title, QWidget*& okButton) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setModal(true);
  auto* col = new QVBoxLayout(dialog);
  col->addWidget(P::label(dialog, title, QStringLiteral("dialogTitle"), 16, true));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = P::button(dialog, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  QPushButton* ok = P::button(dialog, QStringLiteral("موافق"), QStringLiteral("confirmButton"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  col->addLayout(buttons);
  // Enter in the field takes the choice; it never presses "إلغاء".
  enterMovesThroughFields(dialog, [ok] { ok->click(); });
  okButton = ok;
  return dialog;
}

// Shows the picker with the field under its title: true once it is accepted while the page and the
// field still stand.
QCoro::Task<bool> dueFieldPicked(QPointer<QWidget> owner, QDialog* dialog, QWidget* field) {
  // Index 1 pushes the button row down, so the field lands between title and buttons.
  qobject_cast<QVBoxLayout*>(dialog->layout())->insertWidget(1, field);
  // The field belongs to the dialog and can be destroyed during the wait. The caller reads it only
  // after a true result, which requires it to be alive.
  QPointer<QWidget> keep(field);
  const int answer = co_await tx::openDialog(dialog);
  co_return owner&& answer == QDialog::Accepted&& keep;
}

}  // namespace

QCoro::Task<std::optional<QDateTime>> pickDueTime(QWidget* parent, QDate firstDay, QDate lastDay,
                                                  std::optional<QDateTime> current, QDateTime now) {
  QPointer<QWidget> owner(parent);
  QWidget* ok = nullptr;
  QDialog* dateDialog = pickerDialog(parent, QStringLiteral("dueDateDialog"), QStringLiteral("اختر يوم التسليم"), ok);
  auto* dayField = new DateField(dateDialog, QStringLiteral("dueDateField"), DateField::CalendarShown::Inline);
  dayField->setRange(firstDay, lastDay);
  dayField->setDate(current ? current->date() : now.date());
  if (!co_await dueFieldPicked(owner, dateDialog, dayField)) co_return std::nullopt;
  // Copied out before the second picker opens, so nothing depends on the first dialog from here
  // on.
  const QDate day = dayField->date();

  QDialog* timeDialog = pickerDialog(owner, QStringLiteral("dueTimeDialog"), QStringLiteral("اختر وقت التسليم"), ok);
  auto* timeField = new TimeField(timeDialog, QStringLiteral("dueTimeField"));
  timeField->setTime(current ? current->time() : now.time());
  if (!co_await dueFieldPicked(owner, timeDialog, timeField)) co_return std::nullopt;
  const QTime chosen = timeField->time();
  // Seconds are dropped: 14:35:42 becomes 14:35:00. The result is in local time.
  co_return QDateTime(day, QTime(chosen.hour(), chosen.minute()));
}

// editing selects the names and texts, whether a tap outside closes the dialog, and, through
// showDue, whether the due button says that the date is optional.
AssignmentDialog::AssignmentDialog(QWidget* parent, bool editing)
    : FormDialog(parent, editing ? QStringLiteral("editAssignmentDialog") : QStringLiteral("createAssignmentDialog"),
                 editing ? QStringLiteral("تعديل الواجب") : QStringLiteral("إنشاء واجب جديد"),
                 editing ? QStringLiteral("حفظ التعديلات") : QStringLiteral("حفظ الواجب"), AppIcon::Save,
                 // The editor closes on a tap outside; the new-assignment dialog does not.
                 editing),
      editing_(editing) {
  title = addLine(QStringLiteral("عنوان الواجب *"), QStringLiteral("assignmentTitleField"));
  instructions = addArea(QStringLiteral("التعليمات"), QStringLiteral("assignmentInstructionsField"), 4,
                         QStringLiteral("اكتب المطلوب من الطالب"));
  maxScore = addLine(QStringLiteral("الدرجة القصوى"), QStringLiteral("assignmentMaxScoreField"));
  PageKit::numberField(maxScore);
  // The starting value already passes the check in values, so the field can be left alone.
  maxScore->setText(QStringLiteral("100"));
  // No click is connected here: chooseDue needs the first day and the present time from its
  // caller.
  dueButton = new IconButton(QString(), AppIcon::Calendar, QStringLiteral("dueButton"), this, false);
  column()->addWidget(dueButton);
  addInput(dueButton);
  clearDue = P::button(this, QStringLiteral("إلغاء موعد التسليم"), QStringLiteral("clearDueButton"), false);
  column()->addWidget(clearDue, 0, Qt::AlignLeading);
  addInput(clearDue);
  connect(clearDue, &QPushButton::clicked, this, [this] {
    due.reset();
    showDue();
  });
  showDue();
  title->setFocus();
}

QString AssignmentDialog::dueButtonText(const QDateTime& due) {
  return QStringLiteral("التسليم: ") + due.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

// Must follow every change of due, which is public: nothing else updates the button text or hides
// the clear button when no time is set.
void AssignmentDialog::showDue() {
  dueButton->setText(
      due ? dueButtonText(*due)
          : (editing_ ? QStringLiteral("تحديد موعد التسليم") : QStringLiteral("تحديد موعد التسليم (اختياري)")));
  clearDue->setVisible(due.has_value());
}

// Stops at the first refusal, so with both fields wrong only the title's message is shown. A title
// of spaces counts as empty after trimming. A missing due time is accepted and passed on as none.
std::optional<AssignmentFields> AssignmentDialog::values() {
  AssignmentFields out;
  out.title = title->text().trimmed();
  if (out.title.isEmpty()) {
    tell(QStringLiteral("أدخل عنوان الواجب."));
    return std::nullopt;
  }
  const std::optional<double> score = ValueText::typedNumberOf(maxScore->text(), ValueText::TypedFloor::aboveZero);
  if (!score) {
    tell(QStringLiteral("أدخل درجة قصوى صحيحة أكبر من صفر."));
    return std::nullopt;
  }
  out.instructions = instructions->toPlainText().trimmed();
  out.maxScore = *score;
  out.dueAt = due;
  return out;
}

QCoro::Task<> AssignmentDialog::chooseDue(QDate firstDay, QDateTime now) {
  QPointer<AssignmentDialog> self(this);
  const std::optional<QDateTime> current = due;
  const std::optional<QDateTime> chosen = co_await pickDueTime(this, firstDay, QDate(2100, 1, 1), current, now);
  // The dialog may be gone after the wait, so self is tested before any member is used. Cancelling
  // either picker leaves the earlier due time in place.
  if (!self || !chosen) co_return;
  due = chosen;
  showDue();
}
