/*
 * Loads the submissions of one assignment, shows them as cards and lets the teacher grade each in
 * a dialog. startLoad runs readSubmissions, which fetches the submissions and then the student
 * names; the result replaces the page's members and render puts them on screen. submissionLook
 * turns a row, the names and the assignment into the look of a card. A card's button opens
 * showGradeDialog, which checks the score before it writes through the repository and passes
 * startLoad along as the reload. Loads and grade writes share the one PageLoad.
 */
#include "app/features/teacher/presentation/submission_grading_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/grading_repository.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcGrading, "talvorix.teacher.grading")
}

using P = PageKit;
using CardParts::startAligned;

TeacherAssignmentSubmissionsPage::TeacherAssignmentSubmissionsPage(AppServices& services,
                                                                   std::shared_ptr<GradingRepository> repository,
                                                                   Held<TeacherAssignmentRow> assignment,
                                                                   QWidget* parent)
    : TeacherGatedPage(
          services, QStringLiteral("TeacherAssignmentSubmissionsPage"),
          [&](QWidget* in) {
            // The builder captures the constructor's parameters by reference, so it may run only
            // while this constructor does. The assignment is copied here and not moved, because
            // the base is initialised before assignment_, which still needs it.
            return new TeacherAssignmentSubmissionsPageState(services, std::move(repository), assignment, in);
          },
          parent),
      assignment_(std::move(assignment)) {}

TeacherAssignmentSubmissionsPageState::TeacherAssignmentSubmissionsPageState(
    AppServices& services, std::shared_ptr<GradingRepository> repository, Held<TeacherAssignmentRow> assignment,
    QWidget* parent)
    : QWidget(parent), services_(services), repository(std::move(repository)), assignment(std::move(assignment)) {
  // The parameter of the same name has been moved from by now, so the member has to be read
  // through this.
  const QString title = this->assignment.title();
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherAssignmentSubmissionsPageState"),
                                           .title = title.isEmpty() ? QStringLiteral("إجابات الواجب") : title,
                                           .reload = [this] { startLoad(); }});
  frame.refresh->setAutoRaise(true);

  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("submissionsList"));
  body->setContent(list.scroll);
  QVBoxLayout* column = list.column;
  QWidget* content = list.content;
  countLabel = startAligned(P::label(content, {}, QStringLiteral("submissionsCount"), 16, true));
  column->addWidget(countLabel);
  emptyView = P::emptyView(content, AppIcon::Info, QStringLiteral("لا توجد إجابات مرسلة لهذا الواجب حتى الآن."), {},
                           QStringLiteral("submissionsEmpty"));
  column->addWidget(emptyView);
  // Painted cards: a course of thousands of students may hand in as many answers.
  cards = new InfoCardList(content, QStringLiteral("submissionCards"),
                           heldcards::model<TeacherSubmissionRow>(
                               [this](const TeacherSubmissionRow& row) { return submissionLook(row); }));
  cards->growWithRows();
  // The card reports a row number and a button name. The row is looked up at the click and handed
  // on by value, so the dialog keeps its own hold on it while it waits.
  connect(cards, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    if (name == QLatin1String("gradeButton"))
      tx::detach(showGradeDialog(heldcards::rowAt<TeacherSubmissionRow>(cards->cards(), row)), "grade");
  });
  column->addWidget(cards);
  column->addStretch();
  // Created after the widgets that render fills and before startLoad, which needs it.
  load = new PageLoad(this, [this] { render(); });
  startLoad();
}

int TeacherAssignmentSubmissionsPageState::loadsFinished() const { return load->finishedCount(); }

// The members are replaced together and only from a finished read, so the names on screen belong
// to the same read as the submissions.
void TeacherAssignmentSubmissionsPageState::startLoad() {
  loadInto<Loaded>(load, readSubmissions(repository, assignment.id()), error, [this](Loaded loaded) {
    submissions = std::move(loaded.submissions);
    names = std::move(loaded.names);
  });
}

// Static and with its parameters by value, so the coroutine holds all it needs in its own frame
// and does not touch the page while it waits.
QCoro::Task<TeacherAssignmentSubmissionsPageState::Loaded> TeacherAssignmentSubmissionsPageState::readSubmissions(
    std::shared_ptr<GradingRepository> repository, QString assignmentId) {
  // Thrown before anything is asked of the repository; the failure surfaces where the task is
  // awaited.
  if (assignmentId.isEmpty()) throw tx::OperationFailure(QStringLiteral("معرف الواجب غير موجود."));
  Loaded out;
  out.submissions = co_await repository->getAssignmentSubmissions(assignmentId);
  QStringList studentIds;
  for (const TeacherSubmissionRow submission : out.submissions) {
    const QString id = submission.studentId();
    // Each student is asked for once and rows without an id are passed over: ids A, B, A and an
    // empty one give the list A, B.
    if (!id.isEmpty() && !studentIds.contains(id)) studentIds << id;
  }
  if (studentIds.isEmpty()) co_return out;
  // Only the names are guarded here. A failure of the submissions above leaves the coroutine and
  // fails the load as a whole.
  try {
    out.names = co_await repository->getStudentNames(studentIds);
  } catch (const std::exception& e) {
    // Only the names are lost: every card says the name is not available.
    qCDebug(lcGrading).noquote() << QStringLiteral("تعذر جلب أسماء وبريد الطلاب: ") + tx::describe(e).text;
  }
  co_return out;
}

// Called back by PageLoad. While showLoadOrError has something to show instead, the rest is
// skipped and the widgets keep their earlier contents; its retry action starts a new load.
void TeacherAssignmentSubmissionsPageState::render() {
  if (showLoadOrError(body, *load, error, QStringLiteral("تعذر تحميل إجابات الطلاب"), [this] { startLoad(); })) return;
  countLabel->setVisible(!submissions.isEmpty());
  countLabel->setText(QStringLiteral("الإجابات المرسلة: ") + QString::number(submissions.size()));
  // The empty view and the pair of count and cards exclude each other, so exactly one side is
  // shown.
  emptyView->setVisible(submissions.isEmpty());
  heldcards::setRows(cards->cards(), submissions);
  cards->setVisible(!submissions.isEmpty());
  body->showContent();
}

InfoCardLook TeacherAssignmentSubmissionsPageState::submissionLook(const TeacherSubmissionRow& submission) const {
  const bool graded = submission.hasScore();
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Person;
  look.accent = P::blue;
  // value gives an empty string for an unknown id, so a failed read of the names and a name of
  // nothing but spaces both end in the fallback title.
  const QString name = names.value(submission.studentId()).trimmed();
  look.title = name.isEmpty() ? QStringLiteral("اسم الطالب غير متاح") : name;
  const QString sent = submission.submittedAt();
  if (!sent.isEmpty()) look.subtitle = QStringLiteral("أرسل: ") + ValueText::stampOrAsWritten(sent);
  look.chip = graded ? QStringLiteral("تم التصحيح") : QStringLiteral("بانتظار التصحيح");
  look.chipColor = graded ? P::green : P::orange;
  look.chipIcon = graded ? AppIcon::Check : AppIcon::Hourglass;
  const QString answer = submission.textAnswer();
  look.lines << std::pair{QStringLiteral("إجابة الطالب"),
                          answer.isEmpty() ? QStringLiteral("لا توجد إجابة نصية.") : answer};
  // The stored score is joined with the assignment's maximum as text, for example "8 / 10".
  if (graded)
    look.lines << std::pair{QStringLiteral("الدرجة الحالية"),
                            submission.score() + QStringLiteral(" / ") + assignment.maxScore()};
  const QString feedback = submission.teacherFeedback();
  // Feedback appears on the card only together with a grade, although the dialog fills in stored
  // feedback either way.
  if (graded && !feedback.isEmpty()) look.lines << std::pair{QStringLiteral("ملاحظات المعلم"), feedback};
  // A student's answer and the teacher's notes are read whole.
  look.wrapLines = true;
  // Filled to grade, outlined to change a grade.
  look.buttons = {{.name = QStringLiteral("gradeButton"),
                   .text = graded ? QStringLiteral("تعديل التصحيح") : QStringLiteral("تصحيح الإجابة"),
                   .icon = AppIcon::Grade,
                   .color = P::blue,
                   .filled = !graded}};
  return look;
}

namespace {

// The changed row is asked back: a grade the backend's rules refuse is no success.
QCoro::Task<> writeGrade(std::shared_ptr<GradingRepository> repository, QString submissionId, double score,
                         QString notes) {
  // The parameters are taken by value, so they live in this coroutine's frame until the repository
  // has answered.
  co_await repository->gradeSubmissionChecked(submissionId, score, notes);
}

}  // namespace

// Opens the dialog for one submission and waits until it closes. Saving runs as a task of its own,
// started from saveRequested.
QCoro::Task<> TeacherAssignmentSubmissionsPageState::showGradeDialog(Held<TeacherSubmissionRow> submission) {
  // Without an id there is nothing to write the grade to, so no dialog opens.
  if (submission.id().isEmpty()) co_return;
  // Read once, so the hint, the range check and the error message all use the same maximum.
  const double maxScore = assignment.maxScoreNumber();
  auto* dialog = new FormDialog(this, QStringLiteral("gradeDialog"), QStringLiteral("تصحيح إجابة الطالب"),
                                QStringLiteral("حفظ التصحيح"), AppIcon::Save, true, 460);
  QLineEdit* score = dialog->addLine(QStringLiteral("الدرجة"), QStringLiteral("scoreField"),
                                     QStringLiteral("من ") + tx::formatDouble(maxScore));
  PageKit::numberField(score);
  const std::optional<double> storedScore = submission.storedScore();
  // A submission without a stored score leaves the field empty, which keeps "not graded" apart
  // from a real grade of 0.
  score->setText(storedScore ? tx::formatDouble(*storedScore) : QString());
  QPlainTextEdit* notes = dialog->addArea(QStringLiteral("ملاحظات المعلم"), QStringLiteral("notesField"), 5);
  notes->setPlainText(submission.teacherFeedback());
  // The grade is what the dialog is for: Enter in it saves, as the save button does (the notes
  // are optional and keep Enter for their lines).
  connect(score, &QLineEdit::returnPressed, dialog->saveButton(), &QPushButton::click);
  // Copies for the save closure, so the write does not depend on this coroutine's locals or on the
  // row.
  const auto repo = repository;
  const QString submissionId = submission.id();
  QPointer<FormDialog> keep(dialog);
  // The dialog is the context object, so the slot cannot run once the dialog is gone. A refused
  // score tells the reason, puts the focus back in the field and returns with the dialog still
  // open.
  connect(dialog, &FormDialog::saveRequested, dialog, [this, keep, score, notes, repo, submissionId, maxScore] {
    const std::optional<double> value = tx::parseDecimal(score->text().trimmed());
    // NaN and the infinities read as numbers but are no grade.
    if (!value || !std::isfinite(*value)) {
      keep->tell(QStringLiteral("أدخل درجة صحيحة."));
      keep->focusField(score);
      return;
    }
    // Both ends are allowed: with a maximum of 20, the grades 0 and 20 pass while -1 and 20.5 are
    // refused. The finite check has to come first, because a NaN is neither below 0 nor above the
    // maximum and would get through here.
    if (*value < 0 || *value > maxScore) {
      keep->tell(QStringLiteral("الدرجة يجب أن تكون بين 0 و ") + tx::formatDouble(maxScore) + QStringLiteral("."));
      keep->focusField(score);
      return;
    }
    // The notes and the grade are copied at this moment, so typing during the save does not change
    // what is written.
    const QString text = notes->toPlainText();
    const double grade = *value;
    // The word comes once the card shows the new grade.
    WriteSpec spec{.busyText = QStringLiteral("جاري الحفظ..."),
                   .successText = QStringLiteral("تم حفظ التصحيح بنجاح."),
                   .failureLead = QStringLiteral("تعذر حفظ التصحيح: "),
                   .reload = [this] { startLoad(); },
                   .dialog = keep};
    // Detached, so the slot returns at once. The write is passed as a function that makes the
    // task, and the closure owns all its values.
    tx::detach(runWriteShown(
                   this, [repo, submissionId, grade, text] { return writeGrade(repo, submissionId, grade, text); },
                   std::move(spec), load),
               "save grade");
  });
  co_await tx::openDialog(dialog);
}
