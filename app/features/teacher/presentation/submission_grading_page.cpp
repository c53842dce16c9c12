#include "app/features/teacher/presentation/submission_grading_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_course_widgets.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcGrading, "talvorix.teacher.grading")
}

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace teachercourse;

TeacherAssignmentSubmissionsPage::TeacherAssignmentSubmissionsPage(AppServices& services,
                                                                   std::shared_ptr<TeacherRepository> repository,
                                                                   Json assignment, QWidget* parent)
    : QWidget(parent), assignment_(std::move(assignment)) {
  setObjectName(QStringLiteral("TeacherAssignmentSubmissionsPage"));
  enrollmentparts::wrapInGate(this, new TeacherAssignmentSubmissionsPageState(services, std::move(repository), assignment_));
}

TeacherAssignmentSubmissionsPageState::TeacherAssignmentSubmissionsPageState(AppServices& services,
                                                                             std::shared_ptr<TeacherRepository> repository,
                                                                             Json assignment, QWidget* parent)
    : QWidget(parent), services_(services), repository(std::move(repository)), assignment(std::move(assignment)) {
  QToolButton* refresh = P::refreshButton(this, [this] { startLoad(); });
  refresh->setAutoRaise(true);
  const QString title = textOf(this->assignment, "title");
  AppBar* bar = makeAppBar(this, title.isEmpty() ? QStringLiteral("إجابات الواجب") : title, true, {refresh});
  P::addPullToRefresh(this, [this] { startLoad(); });
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherAssignmentSubmissionsPageState"), bar);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  contentLayout->addWidget(P::scrollList(content, QStringLiteral("submissionsList"), column));
  countLabel = startAligned(P::label(content, {}, QStringLiteral("submissionsCount"), 16, true));
  column->addWidget(countLabel);
  emptyView = P::emptyView(content, AppIcon::Info, QStringLiteral("لا توجد إجابات مرسلة لهذا الواجب حتى الآن."), {},
                           QStringLiteral("submissionsEmpty"));
  column->addWidget(emptyView);
  cardColumn = new QVBoxLayout;
  cardColumn->setSpacing(12);
  column->addLayout(cardColumn);
  column->addStretch();
  body = new PageBody(content, this);
  host->addWidget(body);
  startLoad();
}

void TeacherAssignmentSubmissionsPageState::startLoad() { tx::detach(loadSubmissions(), "load submissions"); }

QCoro::Task<TeacherAssignmentSubmissionsPageState::Loaded> TeacherAssignmentSubmissionsPageState::readSubmissions(
    std::shared_ptr<TeacherRepository> repository, QString assignmentId) {
  if (assignmentId.isEmpty()) throw tx::OperationFailure(QStringLiteral("معرف الواجب غير موجود."));
  Loaded out;
  out.submissions = co_await repository->getAssignmentSubmissions(assignmentId);
  QStringList studentIds;
  for (const Json& row : out.submissions) {
    const QString id = textOf(row, "student_id");
    if (!id.isEmpty() && !studentIds.contains(id)) studentIds << id;
  }
  if (studentIds.isEmpty()) co_return out;
  try {
    const JsonList students = co_await repository->getStudentNames(studentIds);
    for (const Json& student : students) {
      const QString id = textOf(student, "id");
      const Json& profile = tx::field(student, "profile");
      if (!id.isEmpty() && profile.is_object()) out.names.insert(id, profile);
    }
  } catch (const std::exception& e) {
    // Only the names are lost: every card says the name is not available.
    qCDebug(lcGrading).noquote() << QStringLiteral("تعذر جلب أسماء وبريد الطلاب: ") + tx::describe(e).text;
  }
  co_return out;
}

QCoro::Task<> TeacherAssignmentSubmissionsPageState::loadSubmissions() {
  auto guard = alive.guard();
  const quint64 token = generation.next();
  isLoading = true;
  error.reset();
  render();
  try {
    Loaded loaded = co_await readSubmissions(repository, textOf(assignment, "id"));
    if (!guard || !generation.isCurrent(token)) co_return;
    submissions = std::move(loaded.submissions);
    names = std::move(loaded.names);
    isLoading = false;
  } catch (const std::exception& e) {
    if (!guard || !generation.isCurrent(token)) co_return;
    isLoading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  ++loadsFinished_;
  render();
}

void TeacherAssignmentSubmissionsPageState::render() {
  if (isLoading) {
    body->showLoading();
    return;
  }
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل إجابات الطلاب"), *error, [this] { startLoad(); });
    return;
  }
  QWidget* content = body->content();
  P::clear(cardColumn);
  countLabel->setVisible(!submissions.isEmpty());
  countLabel->setText(QStringLiteral("الإجابات المرسلة: ") + QString::number(submissions.size()));
  emptyView->setVisible(submissions.isEmpty());
  for (const Json& submission : submissions) cardColumn->addWidget(buildSubmissionCard(content, submission));
  body->showContent();
}

QWidget* TeacherAssignmentSubmissionsPageState::buildSubmissionCard(QWidget* parent, const Json& submission) {
  const bool graded = tx::has(submission, "score");
  QFrame* card = P::card(parent, QStringLiteral("submissionCard"));
  card->setProperty("submissionId", textOf(submission, "id"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  top->addWidget(P::icon(card, QStringLiteral("person"), AppIcon::Person, P::blue, 26));
  auto* who = new QVBoxLayout;
  const QString name = textOf(names.value(textOf(submission, "student_id")), "full_name").trimmed();
  who->addWidget(startAligned(P::label(card, name.isEmpty() ? QStringLiteral("اسم الطالب غير متاح") : name,
                                       QStringLiteral("studentName"), 0, true)));
  const QString sent = textOf(submission, "submitted_at");
  if (!sent.isEmpty()) {
    const std::optional<QDateTime> at = readTime(sent);
    const QString shown = at ? localStamp(*at) : sent;
    who->addWidget(startAligned(P::label(card, QStringLiteral("أرسل: ") + shown, QStringLiteral("submittedAt"), 12, false, P::grey)));
  }
  top->addLayout(who, 1);
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(4);
  chipRow->addWidget(P::icon(card, graded ? QStringLiteral("check") : QStringLiteral("pending"),
                             graded ? AppIcon::Check : AppIcon::Hourglass, graded ? P::green : P::orange, 16));
  chipRow->addWidget(P::chip(card, graded ? QStringLiteral("تم التصحيح") : QStringLiteral("بانتظار التصحيح"),
                             graded ? P::green : P::orange, QStringLiteral("gradeState")));
  top->addLayout(chipRow);
  col->addLayout(top);
  col->addWidget(startAligned(P::label(card, QStringLiteral("إجابة الطالب:"), QStringLiteral("answerLabel"), 0, true)));
  const QString answer = textOf(submission, "text_answer");
  QLabel* answerBox = startAligned(P::label(card, answer.isEmpty() ? QStringLiteral("لا توجد إجابة نصية.") : answer,
                                            QStringLiteral("textAnswer")));
  answerBox->setStyleSheet(QStringLiteral("QLabel { background: #F1F3F8; border-radius: 8px; padding: 10px; }"));
  answerBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(answerBox);
  if (graded) {
    col->addWidget(startAligned(P::label(card,
                                         QStringLiteral("الدرجة الحالية: ") + textOf(submission, "score") + QStringLiteral(" / ") +
                                             textOf(assignment, "max_score"),
                                         QStringLiteral("currentGrade"), 0, true, P::green)));
    const QString feedback = textOf(submission, "teacher_feedback");
    if (!feedback.isEmpty())
      col->addWidget(startAligned(P::label(card, QStringLiteral("ملاحظات المعلم: ") + feedback, QStringLiteral("teacherFeedback"))));
  }
  QPushButton* grade = P::iconButton(card, graded ? QStringLiteral("تعديل التصحيح") : QStringLiteral("تصحيح الإجابة"),
                                     AppIcon::Grade, QStringLiteral("gradeButton"), !graded);
  const Json row = submission;
  connect(grade, &QPushButton::clicked, this, [this, row] { tx::detach(showGradeDialog(row), "grade"); });
  col->addWidget(grade, 0, Qt::AlignLeading);
  return card;
}

namespace {

// Runs the grade's write while the dialog shows its saving state; true once it is saved. A
// dialog closed meanwhile ends the step without a word.
QCoro::Task<> saveGrade(QPointer<FormDialog> dialog, std::shared_ptr<TeacherRepository> repository, QString submissionId,
                        QString notes, double score) {
  dialog->setSaving(true, QStringLiteral("جاري الحفظ..."));
  try {
    // The changed row is asked back: a grade the backend's rules refuse is no success.
    co_await repository->gradeSubmissionChecked(submissionId, score, notes);
  } catch (const std::exception& e) {
    if (!dialog) co_return;
    dialog->setSaving(false, {});
    dialog->tell(QStringLiteral("تعذر حفظ التصحيح: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (dialog) dialog->accept();
}

}  // namespace

QCoro::Task<> TeacherAssignmentSubmissionsPageState::showGradeDialog(Json submission) {
  auto guard = alive.guard();
  if (textOf(submission, "id").isEmpty()) co_return;
  const double maxScore = [this] {
    const Json& value = tx::field(assignment, "max_score");
    const std::optional<double> read = value.is_number() ? std::optional<double>(value.get<double>())
                                                         : tx::parseDecimal(textOf(value));
    return read && std::isfinite(*read) ? *read : 0.0;
  }();
  auto* dialog = new FormDialog(this, QStringLiteral("gradeDialog"), QStringLiteral("تصحيح إجابة الطالب"),
                                QStringLiteral("حفظ التصحيح"), AppIcon::Save, true, 460);
  QLineEdit* score = dialog->addLine(QStringLiteral("الدرجة"), QStringLiteral("scoreField"),
                                     QStringLiteral("من ") + tx::formatDouble(maxScore));
  score->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  score->setLayoutDirection(Qt::LeftToRight);
  const Json& stored = tx::field(submission, "score");
  const std::optional<double> storedScore =
      stored.is_number() ? std::optional<double>(stored.get<double>()) : tx::parseDecimal(textOf(stored));
  score->setText(storedScore ? tx::formatDouble(*storedScore) : QString());
  QPlainTextEdit* notes = dialog->addArea(QStringLiteral("ملاحظات المعلم"), QStringLiteral("notesField"), 5);
  notes->setPlainText(textOf(submission, "teacher_feedback"));
  const auto repo = repository;
  const QString submissionId = textOf(submission, "id");
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, score, notes, repo, submissionId, maxScore] {
    const std::optional<double> value = tx::parseDecimal(score->text().trimmed());
    // NaN and the infinities read as numbers but are no grade.
    if (!value || !std::isfinite(*value)) {
      keep->tell(QStringLiteral("أدخل درجة صحيحة."));
      return;
    }
    if (*value < 0 || *value > maxScore) {
      keep->tell(QStringLiteral("الدرجة يجب أن تكون بين 0 و ") + tx::formatDouble(maxScore) + QStringLiteral("."));
      return;
    }
    tx::detach(saveGrade(keep, repo, submissionId, notes->toPlainText(), *value), "save grade");
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await loadSubmissions();
  if (!guard) co_return;
  tx::SnackBar::show(this, QStringLiteral("تم حفظ التصحيح بنجاح."));
}
