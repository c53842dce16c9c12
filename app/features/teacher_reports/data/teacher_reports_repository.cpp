#include "teacher_reports_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QSet>

using tx::Json;
using tx::JsonList;

const QString TeacherReportsRepository::notOwnerText = QStringLiteral("لا تملك صلاحية إعداد تقارير هذا المقرر.");
const QString TeacherReportsRepository::missingNameText = QStringLiteral("غير متوفر");

namespace {

const QString kReportEnrollmentColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name))");
const QString kReportAttendanceColumns = QStringLiteral(
    "id, course_id, student_id, attendance_date, status, notes, session_id, recorded_at, method, "
    "student:students(student_number, profile:profiles(full_name))");
const QString kExamColumns = QStringLiteral("id,course_id,title,created_at,max_attempts,is_published");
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

// Student keys of an enrollment or attendance row, from its embedded student and profile. The
// attendance embed carries no grade or school, so those come out empty there.
Json withEmbeddedStudent(const Json& source) {
  const Json student = objectOf(source, "student");
  const Json profile = objectOf(student, "profile");
  Json row = source;
  row["student_name"] = tx::toStd(nameOr(tx::textOf(profile, "full_name")));
  row["student_number"] = tx::toStd(tx::textOf(student, "student_number"));
  row["student_grade"] = tx::toStd(tx::textOf(student, "grade"));
  row["school_name"] = tx::toStd(tx::textOf(student, "school_name"));
  return row;
}

// A copy of each row with the text of `titleKey` taken from the row that `refKey` names.
JsonList withTitles(const JsonList& rows, std::string_view refKey, const QHash<QString, Json>& targets,
                    const char* titleKey) {
  JsonList out;
  out.reserve(rows.size());
  for (const Json& source : rows) {
    Json row = source;
    const auto target = targets.constFind(tx::textOf(source, refKey));
    row[titleKey] = tx::toStd(target == targets.constEnd() ? QString() : tx::textOf(*target, "title"));
    out << std::move(row);
  }
  return out;
}

// Each row takes the student name and the text of `alsoKey` from the row among `sources` whose id
// its `linkKey` holds; a row whose source is missing gets the stand-in name and an empty text.
void takeStudentFrom(JsonList& rows, const JsonList& sources, std::string_view linkKey, const char* alsoKey) {
  const QHash<QString, Json> byId = BackendAccess::rowsById(sources);
  for (Json& row : rows) {
    const auto source = byId.constFind(tx::textOf(row, linkKey));
    const bool found = source != byId.constEnd();
    row["student_name"] = tx::toStd(nameOr(found ? tx::textOf(*source, "student_name") : QString()));
    row[alsoKey] = tx::toStd(found ? tx::textOf(*source, alsoKey) : QString());
  }
}

}  // namespace

QCoro::Task<HeldRows<reportrows::ChoiceRow>> TeacherReportsRepository::getCourses() {
  const QString me = BackendAccess::requireUserId(client, reportsSignedOutText());
  co_return HeldRows<reportrows::ChoiceRow>(
      co_await TableRows::where(client, QStringLiteral("courses"), QStringLiteral("id,title,created_at"),
                                QStringLiteral("teacher_id"), me, TableRows::descending(QStringLiteral("created_at"))));
}

QCoro::Task<JsonList> TeacherReportsRepository::withLookedUpStudents(JsonList rows) {
  const QStringList ids = BackendAccess::distinctTexts(rows, "student_id");
  if (ids.isEmpty()) {
    // Nothing to look up: every row still gets the keys, with the fallbacks.
    for (Json& row : rows) {
      row["student_name"] = tx::toStd(missingNameText);
      row["student_number"] = "";
      row["student_grade"] = "";
    }
    co_return rows;
  }
  const QHash<QString, Json> students = BackendAccess::rowsById(
      co_await TableRows::among(client, QStringLiteral("students"),
                                QStringLiteral("id,student_number,grade,school_name"), QStringLiteral("id"), ids));
  const QHash<QString, Json> profiles = BackendAccess::rowsById(co_await TableRows::among(
      client, QStringLiteral("profiles"), QStringLiteral("id,full_name"), QStringLiteral("id"), ids));
  for (Json& row : rows) {
    const QString studentId = tx::textOf(row, "student_id");
    const Json student = students.value(studentId, Json::object());
    const Json profile = profiles.value(studentId, Json::object());
    row["student_name"] = tx::toStd(nameOr(tx::textOf(profile, "full_name")));
    row["student_number"] = tx::toStd(tx::textOf(student, "student_number"));
    row["student_grade"] = tx::toStd(tx::textOf(student, "grade"));
  }
  co_return rows;
}

QCoro::Task<TeacherReportsRepository::CourseReport> TeacherReportsRepository::loadCourseReport(QString courseId) {
  const QString me = BackendAccess::requireUserId(client, reportsSignedOutText());
  const std::optional<Json> course =
      co_await TableRows::byId(client, QStringLiteral("courses"), QStringLiteral("id,title,teacher_id"), courseId);
  if (!course || tx::textOf(*course, "teacher_id") != me) throw tx::OperationFailure(notOwnerText);

  JsonList enrollments = co_await TableRows::where(client, QStringLiteral("enrollments"), kReportEnrollmentColumns,
                                                   QStringLiteral("course_id"), courseId,
                                                   TableRows::ascending(QStringLiteral("created_at")));
  for (Json& row : enrollments) row = withEmbeddedStudent(row);

  JsonList attendance = co_await TableRows::where(client, QStringLiteral("attendance"), kReportAttendanceColumns,
                                                  QStringLiteral("course_id"), courseId,
                                                  TableRows::descending(QStringLiteral("attendance_date")));
  for (Json& row : attendance) row = withEmbeddedStudent(row);

  const JsonList exams =
      co_await TableRows::where(client, QStringLiteral("exams"), kExamColumns, QStringLiteral("course_id"), courseId,
                                TableRows::descending(QStringLiteral("created_at")));
  const JsonList attemptRows = co_await withLookedUpStudents(co_await TableRows::among(
      client, QStringLiteral("exam_attempts"), kReportAttemptColumns, QStringLiteral("exam_id"),
      BackendAccess::distinctTexts(exams, "id"), TableRows::descending(QStringLiteral("submitted_at"))));
  const JsonList attempts = withTitles(attemptRows, "exam_id", BackendAccess::rowsById(exams), "exam_title");

  JsonList assignments =
      co_await TableRows::where(client, QStringLiteral("assignments"), kAssignmentColumns, QStringLiteral("course_id"),
                                courseId, TableRows::descending(QStringLiteral("created_at")));
  const JsonList submissionRows = co_await withLookedUpStudents(co_await TableRows::among(
      client, QStringLiteral("assignment_submissions"), kSubmissionColumns, QStringLiteral("assignment_id"),
      BackendAccess::distinctTexts(assignments, "id"), TableRows::descending(QStringLiteral("submitted_at"))));
  const JsonList submissions =
      withTitles(submissionRows, "assignment_id", BackendAccess::rowsById(assignments), "assignment_title");

  JsonList fees = co_await TableRows::among(
      client, QStringLiteral("enrollment_monthly_fees"), kFeeColumns, QStringLiteral("enrollment_id"),
      BackendAccess::distinctTexts(enrollments, "id"), TableRows::descending(QStringLiteral("fee_month")));
  JsonList payments = co_await TableRows::among(
      client, QStringLiteral("enrollment_payments"), kPaymentColumns, QStringLiteral("monthly_fee_id"),
      BackendAccess::distinctTexts(fees, "id"), TableRows::descending(QStringLiteral("payment_date")));

  // Fees name their enrollment's student; payments name their fee's student and month.
  takeStudentFrom(fees, enrollments, "enrollment_id", "student_number");
  takeStudentFrom(payments, fees, "monthly_fee_id", "fee_month");

  // Anyone who handed in counts as submitted, also when their enrollment is no longer active.
  qsizetype activeEnrollments = 0;
  for (const Json& enrollment : enrollments)
    if (tx::textOf(enrollment, "status") == QLatin1String("active")) ++activeEnrollments;
  QHash<QString, QSet<QString>> submitters;
  for (const Json& submission : submissions) {
    const QString student = tx::textOf(submission, "student_id");
    if (!student.isEmpty()) submitters[tx::textOf(submission, "assignment_id")].insert(student);
  }
  for (Json& assignment : assignments) {
    const qsizetype submitted = submitters.value(tx::textOf(assignment, "id")).size();
    assignment["submitted_count"] = submitted;
    assignment["not_submitted_count"] = std::max<qsizetype>(0, activeEnrollments - submitted);
  }

  CourseReport report;
  report.insert(QStringLiteral("enrollments"), enrollments);
  report.insert(QStringLiteral("attendance"), attendance);
  report.insert(QStringLiteral("exams"), exams);
  report.insert(QStringLiteral("attempts"), attempts);
  report.insert(QStringLiteral("assignments"), assignments);
  report.insert(QStringLiteral("submissions"), submissions);
  report.insert(QStringLiteral("monthly_fees"), fees);
  report.insert(QStringLiteral("payments"), payments);
  co_return report;
}
