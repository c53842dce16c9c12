/*
 * Loads the teacher's course list and, for one owned course, the datasets that make up its report.
 * loadCourseReport checks the signed-in user against the course first, then reads in dependency
 * order, since exams give the ids for attempts, assignments those for submissions, enrollments
 * those for fees, and fees those for payments. Names, titles and counts are put in Joined lists
 * that run parallel to the raw rows, so neither list may be reordered or shortened alone. The raw
 * rows are moved into the report only at the end, after the last lookup that needs them.
 */
#include "teacher_reports_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QSet>

using reportrows::Joined;
using reportrows::ReportRow;
using tx::Json;
using tx::JsonList;

const QString TeacherReportsRepository::notOwnerText = QStringLiteral("لا تملك صلاحية إعداد تقارير هذا المقرر.");
const QString TeacherReportsRepository::missingNameText = QStringLiteral("غير متوفر");

namespace {

// The nested student and profile parts are what embeddedStudent unpacks, so their names here must
// match the keys it reads.
const QString kReportEnrollmentColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name))");
const QString kReportAttendanceColumns = QStringLiteral(
    "id, course_id, student_id, attendance_date, status, notes, session_id, recorded_at, method, "
    "student:students(student_number, profile:profiles(full_name))");
const QString kExamColumns = QStringLiteral("id,course_id,title,created_at,max_attempts,is_published");
// There is no created_at among these columns. An attempt with a null submitted_at therefore has
// none of the dates that reportrows::rowDate tries, and it passes any date range.
const QString kReportAttemptColumns =
    QStringLiteral("id,exam_id,student_id,started_at,submitted_at,score,max_score,result_published");
const QString kAssignmentColumns = QStringLiteral("id,course_id,lesson_id,title,due_at,max_score,created_at");
const QString kSubmissionColumns =
    QStringLiteral("id,assignment_id,student_id,score,teacher_feedback,submitted_at,graded_at");
const QString kFeeColumns = QStringLiteral("id,enrollment_id,fee_month,amount,paid,due_date,status,notes,created_at");
const QString kPaymentColumns = QStringLiteral(
    "id,monthly_fee_id,amount,payment_date,payment_method,reference_number,receipt_number,notes,created_at");

const QString& reportsSignedOutText() { return BackendAccess::SignedOut::generic; }

// The value as an object; anything else counts as an empty one.
Json objectOf(const Json& row, std::string_view key) {
  const Json& value = tx::field(row, key);
  return value.is_object() ? value : Json::object();
}

QString nameOr(const QString& name) { return name.isEmpty() ? TeacherReportsRepository::missingNameText : name; }

// The student of an enrollment or attendance row, from the student and profile inside it. The
// attendance embed carries no grade or school, so those come out empty there.
Joined embeddedStudent(const Json& source) {
  const Json student = objectOf(source, "student");
  const Json profile = objectOf(student, "profile");
  Joined joined;
  joined.studentName = nameOr(tx::textOf(profile, "full_name"));
  joined.studentNumber = tx::textOf(student, "student_number");
  joined.studentGrade = tx::textOf(student, "grade");
  joined.schoolName = tx::textOf(student, "school_name");
  return joined;
}

HeldRows<ReportRow> withEmbeddedStudents(JsonList rows) {
  QList<Joined> joined;
  joined.reserve(rows.size());
  // Must run before the rows are moved into the result below.
  for (const Json& row : rows) joined << embeddedStudent(row);
  return HeldRows<ReportRow>(std::move(rows), std::move(joined));
}

// Each row's student_id, in order.
QStringList studentIdsOf(const JsonList& rows) {
  // Duplicates and empty ids stay in, so that entry i still belongs to row i when lookedUpStudents
  // answers.
  QStringList ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids << tx::textOf(row, "student_id");
  return ids;
}

// The title of the row that `refKey` names, for each row ("" where that row is missing).
QStringList titlesOf(const JsonList& rows, std::string_view refKey, const QHash<QString, Json>& targets) {
  QStringList titles;
  titles.reserve(rows.size());
  for (const Json& row : rows) {
    const auto target = targets.constFind(tx::textOf(row, refKey));
    // A missing target still adds an entry. Skipping it would shift later titles onto the wrong
    // rows.
    titles << (target == targets.constEnd() ? QString() : tx::textOf(*target, "title"));
  }
  return titles;
}

// Each row takes the student's name, and through `also` one more value, from the row among
// `sources` whose id its `linkKey` holds; a row whose source is missing gets the stand-in name and
// an empty text.
HeldRows<ReportRow> withStudentFrom(JsonList rows, const HeldRows<ReportRow>& sources, std::string_view linkKey,
                                    std::string_view alsoKey, std::optional<QString> Joined::*also) {
  // Maps an id to its position in sources. Empty ids are left out so that a row with an empty link
  // matches nothing, and the first of two equal ids wins.
  QHash<QString, qsizetype> byId;
  for (qsizetype i = 0; i < sources.size(); ++i)
    if (const QString id = sources[i].id(); !id.isEmpty() && !byId.contains(id)) byId.insert(id, i);
  QList<Joined> joined;
  joined.reserve(rows.size());
  for (const Json& row : rows) {
    const auto source = byId.constFind(tx::textOf(row, linkKey));
    const bool found = source != byId.constEnd();
    Joined one;
    // Reads through cellText, so a name that was itself joined to the source is found. This lets a
    // payment take its name from a fee that got it from an enrollment.
    one.studentName = nameOr(found ? sources[*source].cellText("student_name") : QString());
    // The member pointer says which Joined field receives the extra value: the student number for
    // fees, the fee month for payments.
    one.*also = found ? sources[*source].cellText(alsoKey) : QString();
    joined << std::move(one);
  }
  return HeldRows<ReportRow>(std::move(rows), std::move(joined));
}

}  // namespace

QCoro::Task<HeldRows<reportrows::ChoiceRow>> TeacherReportsRepository::getCourses() {
  const QString me = BackendAccess::requireUserId(client, reportsSignedOutText());
  co_return HeldRows<reportrows::ChoiceRow>(
      co_await TableRows::where(client, QStringLiteral("courses"), QStringLiteral("id,title,created_at"),
                                QStringLiteral("teacher_id"), me, TableRows::descending(QStringLiteral("created_at"))));
}

// Gives one entry per id passed in, in the same order, while the queries use only the cleaned ids.
// The list is taken by value so that the coroutine owns it across its suspensions. The school name
// is never set here, so a school_name cell falls back to the row's own value.
QCoro::Task<QList<Joined>> TeacherReportsRepository::lookedUpStudents(QStringList studentIds) {
  const QStringList ids = BackendAccess::cleanIds(studentIds);
  QList<Joined> joined(studentIds.size());
  if (ids.isEmpty()) {
    // Nothing to look up: every row still gets the values, with the fallbacks.
    for (Joined& one : joined) {
      one.studentName = missingNameText;
      one.studentNumber = QString();
      one.studentGrade = QString();
    }
    co_return joined;
  }
  const QHash<QString, Json> students = BackendAccess::rowsById(
      co_await TableRows::among(client, QStringLiteral("students"),
                                QStringLiteral("id,student_number,grade,school_name"), QStringLiteral("id"), ids));
  // Profiles are fetched with the student ids because a student and their profile share one id.
  const QHash<QString, Json> profiles = BackendAccess::rowsById(co_await TableRows::among(
      client, QStringLiteral("profiles"), QStringLiteral("id,full_name"), QStringLiteral("id"), ids));
  for (qsizetype i = 0; i < studentIds.size(); ++i) {
    const QString studentId = studentIds[i];
    const Json student = students.value(studentId, Json::object());
    const Json profile = profiles.value(studentId, Json::object());
    joined[i].studentName = nameOr(tx::textOf(profile, "full_name"));
    joined[i].studentNumber = tx::textOf(student, "student_number");
    joined[i].studentGrade = tx::textOf(student, "grade");
  }
  co_return joined;
}

QCoro::Task<TeacherReportsRepository::CourseReport> TeacherReportsRepository::loadCourseReport(QString courseId) {
  const QString me = BackendAccess::requireUserId(client, reportsSignedOutText());
  const std::optional<Json> course =
      co_await TableRows::byId(client, QStringLiteral("courses"), QStringLiteral("id,title,teacher_id"), courseId);
  // An absent course and another teacher's course fail with the same text, and this happens before
  // the course's rows are read.
  if (!course || tx::textOf(*course, "teacher_id") != me) throw tx::OperationFailure(notOwnerText);

  const HeldRows<ReportRow> enrollments = withEmbeddedStudents(co_await TableRows::where(
      client, QStringLiteral("enrollments"), kReportEnrollmentColumns, QStringLiteral("course_id"), courseId,
      TableRows::ascending(QStringLiteral("created_at"))));
  const HeldRows<ReportRow> attendance = withEmbeddedStudents(co_await TableRows::where(
      client, QStringLiteral("attendance"), kReportAttendanceColumns, QStringLiteral("course_id"), courseId,
      TableRows::descending(QStringLiteral("attendance_date"))));

  JsonList exams = co_await TableRows::where(client, QStringLiteral("exams"), kExamColumns, QStringLiteral("course_id"),
                                             courseId, TableRows::descending(QStringLiteral("created_at")));
  JsonList attempts = co_await TableRows::among(client, QStringLiteral("exam_attempts"), kReportAttemptColumns,
                                                QStringLiteral("exam_id"), BackendAccess::distinctTexts(exams, "id"),
                                                TableRows::descending(QStringLiteral("submitted_at")));
  QList<Joined> attemptsJoined = co_await lookedUpStudents(studentIdsOf(attempts));
  // Needs the exams in place, so it has to come before they are moved into the report.
  const QStringList examTitles = titlesOf(attempts, "exam_id", BackendAccess::rowsById(exams));
  for (qsizetype i = 0; i < attempts.size(); ++i) attemptsJoined[i].examTitle = examTitles[i];

  JsonList assignments =
      co_await TableRows::where(client, QStringLiteral("assignments"), kAssignmentColumns, QStringLiteral("course_id"),
                                courseId, TableRows::descending(QStringLiteral("created_at")));
  JsonList submissions = co_await TableRows::among(
      client, QStringLiteral("assignment_submissions"), kSubmissionColumns, QStringLiteral("assignment_id"),
      BackendAccess::distinctTexts(assignments, "id"), TableRows::descending(QStringLiteral("submitted_at")));
  QList<Joined> submissionsJoined = co_await lookedUpStudents(studentIdsOf(submissions));
  const QStringList assignmentTitles = titlesOf(submissions, "assignment_id", BackendAccess::rowsById(assignments));
  for (qsizetype i = 0; i < submissions.size(); ++i) submissionsJoined[i].assignmentTitle = assignmentTitles[i];

  // The ids come from the raw enrollment rows. Fees hold no course_id, so the enrollments are
  // their only link to this course.
  JsonList fees = co_await TableRows::among(
      client, QStringLiteral("enrollment_monthly_fees"), kFeeColumns, QStringLiteral("enrollment_id"),
      BackendAccess::distinctTexts(enrollments.replyRows(), "id"), TableRows::descending(QStringLiteral("fee_month")));
  JsonList payments = co_await TableRows::among(
      client, QStringLiteral("enrollment_payments"), kPaymentColumns, QStringLiteral("monthly_fee_id"),
      BackendAccess::distinctTexts(fees, "id"), TableRows::descending(QStringLiteral("payment_date")));

  // Fees name their enrollment's student; payments name their fee's student and month.
  const HeldRows<ReportRow> heldFees =
      withStudentFrom(std::move(fees), enrollments, "enrollment_id", "student_number", &Joined::studentNumber);
  // Depends on heldFees being joined already: a payment holds only its fee's id, and the student's
  // name is among the values joined to the fee, not in its columns.
  HeldRows<ReportRow> heldPayments =
      withStudentFrom(std::move(payments), heldFees, "monthly_fee_id", "fee_month", &Joined::feeMonth);

  // Anyone who handed in counts as submitted, also when their enrollment is no longer active.
  qsizetype activeEnrollments = 0;
  for (const ReportRow enrollment : enrollments)
    if (enrollment.status() == QLatin1String("active")) ++activeEnrollments;
  // A set per assignment counts a student once: two hand-ins by one student and one by another
  // give 2. Submissions without a student id are not counted.
  QHash<QString, QSet<QString>> submitters;
  for (const Json& submission : submissions) {
    const QString student = tx::textOf(submission, "student_id");
    if (!student.isEmpty()) submitters[tx::textOf(submission, "assignment_id")].insert(student);
  }
  QList<Joined> assignmentsJoined(assignments.size());
  for (qsizetype i = 0; i < assignments.size(); ++i) {
    const qsizetype submitted = submitters.value(tx::textOf(assignments[i], "id")).size();
    assignmentsJoined[i].submitted = submitted;
    // With 10 active enrollments and 4 submitters this is 6. Submitters who are no longer active
    // can outnumber the active ones, so 3 active and 5 submitters give 0 instead of -2.
    assignmentsJoined[i].notSubmitted = std::max<qsizetype>(0, activeEnrollments - submitted);
  }

  // These keys are the ones reportrows looks up, and a misspelled one would show as an empty
  // dataset, not an error. Exams and submissions are not sections themselves: examsOf reads the
  // first and assignmentStatusRows the second.
  CourseReport report;
  report.insert(QStringLiteral("enrollments"), enrollments);
  report.insert(QStringLiteral("attendance"), attendance);
  report.insert(QStringLiteral("exams"), HeldRows<ReportRow>(std::move(exams)));
  report.insert(QStringLiteral("attempts"), HeldRows<ReportRow>(std::move(attempts), std::move(attemptsJoined)));
  report.insert(QStringLiteral("assignments"),
                HeldRows<ReportRow>(std::move(assignments), std::move(assignmentsJoined)));
  report.insert(QStringLiteral("submissions"),
                HeldRows<ReportRow>(std::move(submissions), std::move(submissionsJoined)));
  report.insert(QStringLiteral("monthly_fees"), heldFees);
  report.insert(QStringLiteral("payments"), std::move(heldPayments));
  co_return report;
}
