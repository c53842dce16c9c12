// The assignment section of the teacher lesson page: cards, the new-assignment dialog, the
// editor, deletion and the way to the submissions.
#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/date_time_fields.h"
#include "app/core/widgets/icons.h"
#include "app/core/format/value_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/lesson_assignments.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_lesson_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

using P = PageKit;
using tx::Json;
using tx::textOf;
using CardParts::startAligned;

namespace {

const QString kSavingText = QStringLiteral("جارٍ الحفظ...");

QDialog* pickerDialog(QWidget* parent, const QString& name, const QString& title, QWidget*& okButton) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setModal(true);
  dialog->setLayoutDirection(Qt::RightToLeft);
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
  okButton = ok;
  return dialog;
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
  qobject_cast<QVBoxLayout*>(dateDialog->layout())->insertWidget(1, dayField);
  QPointer<DateField> keepDay(dayField);
  const int dayAnswer = co_await tx::openDialog(dateDialog);
  if (!owner || dayAnswer != QDialog::Accepted || !keepDay) co_return std::nullopt;
  const QDate day = keepDay->date();

  QDialog* timeDialog = pickerDialog(owner, QStringLiteral("dueTimeDialog"), QStringLiteral("اختر وقت التسليم"), ok);
  auto* timeField = new TimeField(timeDialog, QStringLiteral("dueTimeField"));
  timeField->setTime(current ? current->time() : now.time());
  qobject_cast<QVBoxLayout*>(timeDialog->layout())->insertWidget(1, timeField);
  QPointer<TimeField> keepTime(timeField);
  const int timeAnswer = co_await tx::openDialog(timeDialog);
  if (!owner || timeAnswer != QDialog::Accepted || !keepTime) co_return std::nullopt;
  const QTime chosen = keepTime->time();
  co_return QDateTime(day, QTime(chosen.hour(), chosen.minute()));
}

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
  maxScore->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  maxScore->setLayoutDirection(Qt::LeftToRight);
  maxScore->setText(QStringLiteral("100"));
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

void AssignmentDialog::showDue() {
  dueButton->setText(due ? TeacherLessonPageState::dueButtonText(*due)
                         : (editing_ ? QStringLiteral("تحديد موعد التسليم") : QStringLiteral("تحديد موعد التسليم (اختياري)")));
  clearDue->setVisible(due.has_value());
}

std::optional<AssignmentValues> AssignmentDialog::values() {
  AssignmentValues out;
  out.title = title->text().trimmed();
  if (out.title.isEmpty()) {
    tell(QStringLiteral("أدخل عنوان الواجب."));
    return std::nullopt;
  }
  const std::optional<double> score = tx::parseDecimal(maxScore->text().trimmed());
  if (!score || !std::isfinite(*score) || *score <= 0) {
    tell(QStringLiteral("أدخل درجة قصوى صحيحة أكبر من صفر."));
    return std::nullopt;
  }
  out.instructions = instructions->toPlainText().trimmed();
  out.maxScore = *score;
  out.due = due;
  return out;
}

namespace {

QCoro::Task<> chooseDue(QPointer<AssignmentDialog> dialog, QDate firstDay) {
  const std::optional<QDateTime> current = dialog->due;
  const std::optional<QDateTime> chosen =
      co_await pickDueTime(dialog, firstDay, QDate(2100, 1, 1), current, QDateTime::currentDateTime());
  if (!dialog || !chosen) co_return;
  dialog->due = chosen;
  dialog->showDue();
}

}  // namespace

QWidget* TeacherLessonPageState::makeAssignmentCard(QWidget* parent) {
  auto* card = new RowCard(parent, QStringLiteral("assignmentCard"));
  CardParts::lookLikeCard(card);
  auto* col = new QVBoxLayout(card);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(CardParts::roundIcon(card, QStringLiteral("assignment"), AppIcon::Assignment, P::deepPurple));
  auto* texts = new QVBoxLayout;
  texts->addWidget(startAligned(P::label(card, {}, QStringLiteral("assignmentTitle"), 0, true)));
  QLabel* details = startAligned(P::label(card, {}, QStringLiteral("assignmentDetails"), 0, false, P::grey));
  P::limitLines(details, 5);
  texts->addWidget(details);
  row->addLayout(texts, 1);
  col->addLayout(row);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  QPushButton* answers = P::iconButton(card, QStringLiteral("الإجابات"), AppIcon::Person, QStringLiteral("submissionsButton"), false);
  QPushButton* edit = P::iconButton(card, QStringLiteral("تعديل"), AppIcon::Edit, QStringLiteral("editAssignmentButton"), false);
  QPushButton* remove = P::iconButton(card, QStringLiteral("حذف"), AppIcon::Delete, QStringLiteral("deleteAssignmentButton"), false);
  P::setColor(remove, P::red);
  actions->addWidget(answers);
  actions->addWidget(edit);
  actions->addWidget(remove);
  actions->addStretch();
  col->addLayout(actions);
  // The buttons act on the row the card shows now.
  QPointer<RowCard> self(card);
  connect(answers, &QPushButton::clicked, this, [this, self] {
    if (self) tx::detach(openAssignmentSubmissions(self->row), "open submissions");
  });
  connect(edit, &QPushButton::clicked, this, [this, self] {
    if (self) tx::detach(editAssignment(self->row), "edit assignment");
  });
  connect(remove, &QPushButton::clicked, this, [this, self] {
    if (self) tx::detach(deleteAssignment(self->row), "delete assignment");
  });
  return card;
}

void TeacherLessonPageState::fillAssignmentCard(QWidget* card, const Json& assignment) {
  static_cast<RowCard*>(card)->row = assignment;
  const QString id = textOf(assignment, "id");
  card->setProperty("assignmentId", id);
  card->findChild<QLabel*>(QStringLiteral("assignmentTitle"))
      ->setText(tx::has(assignment, "title") ? textOf(assignment, "title") : QStringLiteral("واجب بدون عنوان"));
  QStringList lines;
  lines << QStringLiteral("الدرجة القصوى: ") + (tx::has(assignment, "max_score") ? textOf(assignment, "max_score") : QStringLiteral("0"));
  const QString instructions = textOf(assignment, "instructions");
  if (!instructions.isEmpty()) lines << instructions;
  const QString due = textOf(assignment, "due_at");
  if (!due.isEmpty()) lines << QStringLiteral("موعد التسليم: ") + formatDate(due);
  card->findChild<QLabel*>(QStringLiteral("assignmentDetails"))->setText(lines.join(QLatin1Char('\n')));
  card->findChild<QPushButton*>(QStringLiteral("deleteAssignmentButton"))->setEnabled(!id.isEmpty());
}

QCoro::Task<> TeacherLessonPageState::showCreateAssignmentDialog() {
  QPointer<TeacherLessonPageState> self(this);
  auto* dialog = new AssignmentDialog(this, false);
  QPointer<AssignmentDialog> keep(dialog);
  // The new assignment is due no earlier than today.
  connect(dialog->dueButton, &QPushButton::clicked, dialog,
          [keep] { tx::detach(chooseDue(keep, QDate::currentDate()), "choose due time"); });
  const auto repo = repository;
  const QString lesson = lessonId;
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, repo, lesson] {
    const std::optional<AssignmentValues> v = keep->values();
    if (!v) return;
    tx::detach(saveWithin(QPointer<FormDialog>(keep.data()),
                          [repo, lesson, v] {
                            return keepAlive(repo, discardResult(repo->createAssignment(lesson, v->title, v->instructions, v->due, v->maxScore)));
                          },
                          kSavingText, QStringLiteral("تعذر إنشاء الواجب: ")),
               "create assignment");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!self || answer != QDialog::Accepted) co_return;
  reloadThenTell(QStringLiteral("تم إنشاء الواجب بنجاح."));
}

QCoro::Task<> TeacherLessonPageState::editAssignment(Json assignment) {
  QPointer<TeacherLessonPageState> self(this);
  const QString id = textOf(assignment, "id");
  if (id.isEmpty()) co_return;
  auto* dialog = new AssignmentDialog(this, true);
  dialog->title->setText(textOf(assignment, "title"));
  dialog->instructions->setPlainText(textOf(assignment, "instructions"));
  dialog->maxScore->setText(tx::has(assignment, "max_score") ? textOf(assignment, "max_score") : QStringLiteral("100"));
  if (const std::optional<QDateTime> due = ValueText::instantOf(tx::field(assignment, "due_at"))) dialog->due = due->toLocalTime();
  dialog->showDue();
  QPointer<AssignmentDialog> keep(dialog);
  // Existing due times may lie in the past: the editor's calendar starts in 2000.
  connect(dialog->dueButton, &QPushButton::clicked, dialog,
          [keep] { tx::detach(chooseDue(keep, QDate(2000, 1, 1)), "choose due time"); });
  const auto repo = repository;
  // The editor stays open while the change is written, so that a refused change keeps what was typed.
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, repo, id] {
    const std::optional<AssignmentValues> v = keep->values();
    if (!v) return;
    tx::detach(saveWithin(QPointer<FormDialog>(keep.data()),
                          [repo, id, v] {
                            return keepAlive(repo, discardResult(repo->updateAssignment(id, v->title, v->instructions, v->due, v->maxScore)));
                          },
                          kSavingText, QStringLiteral("تعذر تعديل الواجب: ")),
               "update assignment");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!self || answer != QDialog::Accepted) co_return;
  reloadThenTell(QStringLiteral("تم تعديل الواجب بنجاح."));
}

QCoro::Task<> TeacherLessonPageState::deleteAssignment(Json assignment) {
  QPointer<TeacherLessonPageState> self(this);
  const QString id = textOf(assignment, "id");
  if (id.isEmpty()) co_return;
  ConfirmSpec question{
      .name = QStringLiteral("deleteAssignmentDialog"),
      .title = QStringLiteral("تأكيد حذف الواجب"),
      .text = QStringLiteral("هل تريد حذف الواجب \"") + textOf(assignment, "title") +
              QStringLiteral("\"؟\n\nتحذير: حذف الواجب سيحذف أيضًا تسليمات الطلاب المرتبطة به وفق إعدادات قاعدة "
                             "البيانات. لا يمكن التراجع عن ذلك."),
      .confirmText = QStringLiteral("تأكيد الحذف"),
      .destructive = true};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  WriteSpec spec{.failureLead = QStringLiteral("تعذر حذف الواجب: "),
                 .reload = [this] { reloadThenTell(QStringLiteral("تم حذف الواجب.")); }};
  QCoro::Task<> change = keepAlive(repository, repository->deleteAssignment(id));
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> TeacherLessonPageState::openAssignmentSubmissions(Json assignment) {
  QPointer<TeacherLessonPageState> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherAssignmentSubmissionsPage(services_, repository, assignment));
  if (!self) co_return;
  startLoad();
}
