/*
 * Reads and changes enrollments through the backend client, deciding ownership by comparing the
 * teacher id in a row's embedded course with the signed-in teacher's. The list reads fetch first
 * and drop other teachers' rows afterwards. Approve and reject both run through
 * updateEnrollmentStatus into decidePendingEnrollment, which checks the request and writes the
 * decision; the fee step comes only after that write has succeeded. Refusals are thrown as
 * tx::OperationFailure with text for the user, while getEnrollmentById answers with an empty
 * optional.
 */
#include "enrollment_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "teacher_data_helpers.h"

using tx::Json;
using tx::JsonList;
using tx::Order;
using namespace teacherdata;

namespace {

// The ownership checks below read the teacher from the embedded course, so teacher_id has to stay
// in both column lists even though no query condition names it.
const QString kStudentColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "course:courses(id, title, grade, teacher_id), "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name, phone, avatar_url))");
const QString kRequestColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "course:courses(id, title, grade, teacher_id), "
    "student:students(id, student_number, grade, profile:profiles(id, full_name))");

// The rows whose embedded course belongs to the teacher, in the order read. The rows are moved,
// not copied: a course may have thousands.
JsonList ofTeacher(JsonList rows, const QString& teacherId) {
  JsonList kept;
  kept.reserve(rows.size());
  for (Json& row : rows) {
    // The course is a reference into the row, so the comparison has to finish before the row is
    // moved away. With rows of teachers A, B, A and teacherId A, the first and third are kept in
    // that order; a row whose course is not an object is dropped.
    const Json& course = tx::field(row, "course");
    if (course.is_object() && teacherIdOf(course) == teacherId) kept << std::move(row);
  }
  return kept;
}

}  // namespace

QCoro::Task<JsonList> EnrollmentRepository::getMyStudents(std::optional<QString> courseId,
                                                          std::optional<QString> status) {
  const QString me = requireTeacher(client);
  auto query = client.from(QStringLiteral("enrollments"))
                   .select(kStudentColumns)
                   .neq(QStringLiteral("status"), QStringLiteral("cancelled"));
  const QString course = courseId.value_or(QString()).trimmed();
  if (!course.isEmpty()) query.eq(QStringLiteral("course_id"), course);
  const QString wanted = status.value_or(QString()).trimmed();
  // The conditions add up with the exclusion above: asking for "cancelled" gives an empty list,
  // not the cancelled rows.
  if (!wanted.isEmpty() && status.value() != QLatin1String("all")) query.eq(QStringLiteral("status"), wanted);
  query.order(QStringLiteral("created_at"), Order::Descending);
  JsonList rows = co_await query.list();
  co_return ofTeacher(std::move(rows), me);
}

QCoro::Task<ReadHeldRowTexts<RosterRow>> EnrollmentRepository::getMyStudentTexts(QString courseId,
                                                                              tx::RowReading reading,
                                                                              std::optional<QString> status) {
  const QString me = requireTeacher(client);
  auto query = client.from(QStringLiteral("enrollments"))
                   .select(kStudentColumns)
                   .neq(QStringLiteral("status"), QStringLiteral("cancelled"));
  const QString course = courseId.trimmed();
  if (!course.isEmpty()) query.eq(QStringLiteral("course_id"), course);
  const QString wanted = status.value_or(QString()).trimmed();
  if (!wanted.isEmpty() && status.value() != QLatin1String("all")) query.eq(QStringLiteral("status"), wanted);
  query.order(QStringLiteral("created_at"), Order::Descending);
  // The teacher check runs where each row is decoded, before the caller reads it.
  tx::RowReading mine;
  mine.sized = std::move(reading.sized);
  // The lambda owns the teacher id and the caller's reader, so it needs nothing from `reading`
  // after the moves. Returning false leaves a row out; without a reader, every row of this
  // teacher's courses is kept.
  mine.read = [me, read = std::move(reading.read)](qsizetype index, const Json& row) {
    const Json& course = tx::field(row, "course");
    if (!course.is_object() || teacherIdOf(course) != me) return false;
    return !read || read(index, row);
  };
  tx::ReadRowTexts read = co_await tx::listRowTexts(query, std::move(mine));
  co_return ReadHeldRowTexts<RosterRow>{RosterTexts(std::move(read.rows)), std::move(read.keptFrom)};
}

QCoro::Task<HeldRows<EnrollmentRow>> EnrollmentRepository::getPendingEnrollmentRequests() {
  const QString me = requireTeacher(client);
  JsonList rows =
      co_await TableRows::where(client, QStringLiteral("enrollments"), kRequestColumns, QStringLiteral("status"),
                                QStringLiteral("pending"), TableRows::descending(QStringLiteral("created_at")));
  co_return HeldRows<EnrollmentRow>(ofTeacher(std::move(rows), me));
}

QCoro::Task<std::optional<Held<RosterRow>>> EnrollmentRepository::getEnrollmentById(QString enrollmentId) {
  const QString me = requireTeacher(client);
  std::optional<Json> row =
      co_await TableRows::byId(client, QStringLiteral("enrollments"), kStudentColumns, enrollmentId);
  // The empty check comes first because the right side dereferences the row. A missing enrollment
  // and another teacher's give the same answer, so callers cannot tell them apart.
  if (!row || teacherIdOf(tx::field(*row, "course")) != me) co_return std::nullopt;
  co_return Held<RosterRow>(std::move(*row));
}

QCoro::Task<HeldRows<StudentSearchRow>> EnrollmentRepository::searchStudentsForCourse(QString courseId,
                                                                                      QString search) {
  // Called for its check alone: the teacher's id is not among the parameters sent.
  requireTeacher(client);
  Json params = Json::object();
  params["p_course_id"] = textJson(courseId);
  params["p_search"] = textJson(search.trimmed());
  const Json result = co_await client.rpc(QStringLiteral("teacher_search_students"), params);
  // The students page reads named keys of every row: anything but a list of objects is unusable.
  bool usable = result.is_array();
  // One bad element spoils the whole reply: an object followed by the number 5 throws, while an
  // empty list passes and gives no rows.
  if (usable)
    for (const Json& item : result) usable = usable && item.is_object();
  if (!usable) throw tx::OperationFailure(BackendAccess::invalidReplyText);
  co_return HeldRows<StudentSearchRow>(tx::objectsOf(result));
}

QCoro::Task<> EnrollmentRepository::addStudentToCourse(QString courseId, QString studentId, double fee, QString notes) {
  requireTeacher(client);
  Json params = Json::object();
  params["p_course_id"] = textJson(courseId);
  params["p_student_id"] = textJson(studentId);
  params["p_fee"] = fee;
  params["p_notes"] = textJson(notes.trimmed());
  co_await client.rpc(QStringLiteral("teacher_add_student_to_course"), params);
}

// An exception here does not prove the request is still pending: if only the fee step failed, the
// enrollment is already active and a second call is refused as already handled.
QCoro::Task<> EnrollmentRepository::approveEnrollment(QString enrollmentId) {
  const QString status = QStringLiteral("active");
  co_await updateEnrollmentStatus(std::move(enrollmentId), status);
}

QCoro::Task<> EnrollmentRepository::rejectEnrollment(QString enrollmentId) {
  const QString status = QStringLiteral("cancelled");
  co_await updateEnrollmentStatus(std::move(enrollmentId), status);
}

// The status is not validated here; decidePendingEnrollment throws on anything but "active" or
// "cancelled", and that throw also keeps the fee step from running.
QCoro::Task<> EnrollmentRepository::updateEnrollmentStatus(QString enrollmentId, QString status) {
  const bool activate = status == QLatin1String("active");
  co_await decidePendingEnrollment(enrollmentId, status);
  if (activate) co_await fees.ensureInitialMonthlyFee(enrollmentId);
}

QCoro::Task<EnrollmentRepository::Acceptance> EnrollmentRepository::approveEnrollmentReportingFee(
    QString enrollmentId) {
  // This call stays outside the try block: a refused decision must reach the caller as an
  // exception, since only a stored one may be reported through Acceptance.
  co_await decidePendingEnrollment(enrollmentId, QStringLiteral("active"));
  std::exception_ptr feeFailure;
  try {
    co_await fees.ensureInitialMonthlyFee(enrollmentId);
  } catch (...) {
    feeFailure = std::current_exception();
  }
  co_return Acceptance{feeFailure};
}

// The status is checked without a request, then the row's existence and its owner, then comes the
// conditional write. The row read at first serves only the checks; whether the request is still
// pending is settled by the update itself, so a decision made between read and write is caught.
QCoro::Task<> EnrollmentRepository::decidePendingEnrollment(QString enrollmentId, QString status) {
  const bool activate = status == QLatin1String("active");
  if (!activate && status != QLatin1String("cancelled"))
    throw tx::OperationFailure(QStringLiteral("حالة طلب الانضمام غير صحيحة."));
  const QString me = requireTeacher(client);
  const std::optional<Json> row =
      co_await TableRows::byId(client, QStringLiteral("enrollments"),
                               QStringLiteral("id, status, fee, course:courses(id, teacher_id)"), enrollmentId);
  if (!row) throw tx::OperationFailure(QStringLiteral("طلب التسجيل غير موجود."));
  const Json& course = tx::field(*row, "course");
  if (!course.is_object() || teacherIdOf(course) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية تعديل هذا الطلب."));

  Json changes = Json::object();
  changes["status"] = textJson(status);
  // Approval starts the enrollment today, rejection stores null. The end date is set to null
  // either way, which clears a value left from before.
  changes["start_date"] = activate ? textJson(todayText()) : Json();
  changes["end_date"] = Json();
  // Only a request that is still pending changes: two teachers (or two clicks) deciding the same
  // request cannot both succeed, so the first fee is created once.
  const std::optional<Json> changed = co_await client.from(QStringLiteral("enrollments"))
                                          .update(changes)
                                          .eq(QStringLiteral("id"), enrollmentId)
                                          .eq(QStringLiteral("status"), QStringLiteral("pending"))
                                          .select(QStringLiteral("id, status"))
                                          .maybeSingle();
  if (!changed) throw tx::OperationFailure(QStringLiteral("تعذر تحديث حالة طلب التسجيل. قد يكون الطلب قد عولج مسبقًا."));
}

QCoro::Task<> EnrollmentRepository::updateStudentEnrollment(QString enrollmentId, QString status,
                                                            std::optional<double> fee, std::optional<QString> notes) {
  static const QStringList statuses = {QStringLiteral("pending"), QStringLiteral("active"), QStringLiteral("expired"),
                                       QStringLiteral("cancelled")};
  if (!statuses.contains(status)) throw tx::OperationFailure(QStringLiteral("حالة الاشتراك غير صحيحة."));
  Json changes = Json::object();
  // An absent fee or note leaves the stored value alone, while a blank note is written as null.
  // With no fee and notes of two spaces, the update carries only notes as null and the status.
  if (fee) changes["fee"] = *fee;
  if (notes) changes["notes"] = textOrNull(notes->trimmed());
  changes["status"] = textJson(status);
  // An enrollment that is not there is told by the monthly fee's own words when it is activated,
  // so whether a row changed is not asked here.
  co_await client.from(QStringLiteral("enrollments")).update(changes).eq(QStringLiteral("id"), enrollmentId).execute();
  // This runs on each save as active, even when the enrollment was active before; a failure here
  // leaves the edit above stored.
  if (status == QLatin1String("active")) co_await fees.ensureInitialMonthlyFee(enrollmentId);
}

// The row is kept, not deleted: getMyStudents stops listing it, while getEnrollmentById, which has
// no status condition, can still find it.
QCoro::Task<> EnrollmentRepository::removeStudentFromCourse(QString enrollmentId) {
  Json changes = Json::object();
  changes["status"] = "cancelled";
  changes["end_date"] = textJson(todayText());
  co_await TableRows::updateWhere(client, QStringLiteral("enrollments"), changes, QStringLiteral("id"), enrollmentId);
}

QCoro::Task<> EnrollmentRepository::changeStudentPassword(QString userId, QString password) {
  Json body = Json::object();
  body["userId"] = textJson(userId);
  body["password"] = textJson(password);
  const tx::FunctionResponse reply =
      co_await client.functions().invoke(QStringLiteral("admin-change-teacher-password"), std::move(body));
  // A function that answers 2xx but says it did not do it has not changed the password.
  const Json& success = tx::field(reply.data, "success");
  // A reply without `success` passes as done. When the key is there, only the JSON boolean true
  // counts: false, null and the text "true" are refused.
  if (reply.data.is_object() && reply.data.contains("success") && success != Json(true))
    throw tx::OperationFailure(
        BackendAccess::extractFunctionMessage(reply.data, QStringLiteral("لم يؤكد الخادم تغيير كلمة المرور.")));
}
