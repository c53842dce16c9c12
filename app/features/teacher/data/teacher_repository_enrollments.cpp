/*
 * Reads and changes a teacher's enrollments: the roster, the pending requests, the search for
 * students to add, and the decisions and edits made on them. The roster reads take the teacher's
 * id first and keep the rows whose embedded course carries it, a check made in the client on what
 * the backend returned. A decision on a request goes through decidePendingEnrollment, which moves
 * the row out of pending. Activation is then followed by createInitialMonthlyFee, which reads the
 * enrollment again and adds a fee for its start month if there is none. These are separate
 * requests, so an activation can stand although its fee failed.
 */
#include "teacher_repository.h"

#include "app/core/format/value_text.h"
#include "app/core/data/backend_access.h"
#include "teacher_repository_internal.h"

using tx::Json;
using tx::JsonList;
using tx::Order;
using namespace teacherdata;

namespace {

// The embedded course must keep its teacher_id: ofTeacher, getMyStudentTexts and getEnrollmentById
// compare it to decide whether a row is the teacher's.
const QString kStudentColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "course:courses(id, title, grade, teacher_id), "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name, phone, avatar_url))");
// Reads no school, phone or avatar, unlike kStudentColumns; teacher_id stays because ofTeacher
// compares it.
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
    // The reference points into row, so the comparison must be finished before the row is moved
    // out.
    const Json& course = tx::field(row, "course");
    if (course.is_object() && teacherIdOf(course) == teacherId) kept << std::move(row);
  }
  return kept;
}

// A start date as the backend keeps it: a plain date, or a date and time whose own calendar date
// counts (no time-zone conversion).
std::optional<QDate> parseStartDate(const QString& text) { return ValueText::dateOf(tx::toJson(text)); }

}  // namespace

// Blank or missing filters are not sent. Cancelled enrollments are excluded before the status
// filter is added, so asking for cancelled gives an empty list.
QCoro::Task<JsonList> TeacherRepository::getMyStudents(std::optional<QString> courseId, std::optional<QString> status) {
  const QString me = requireTeacher();
  auto query = client.from(QStringLiteral("enrollments"))
                   .select(kStudentColumns)
                   .neq(QStringLiteral("status"), QStringLiteral("cancelled"));
  const QString course = courseId.value_or(QString()).trimmed();
  if (!course.isEmpty()) query.eq(QStringLiteral("course_id"), course);
  const QString wanted = status.value_or(QString()).trimmed();
  if (!wanted.isEmpty() && status.value() != QLatin1String("all")) query.eq(QStringLiteral("status"), wanted);
  query.order(QStringLiteral("created_at"), Order::Descending);
  JsonList rows = co_await query.list();
  co_return ofTeacher(std::move(rows), me);
}

// Selects as getMyStudents does without a status, but hands each row to the caller's reader while
// it is decoded. A false from the reader, or from the teacher check before it, leaves the row out.
QCoro::Task<tx::ReadRowTexts> TeacherRepository::getMyStudentTexts(QString courseId, tx::RowReading reading) {
  const QString me = requireTeacher();
  auto query = client.from(QStringLiteral("enrollments"))
                   .select(kStudentColumns)
                   .neq(QStringLiteral("status"), QStringLiteral("cancelled"));
  const QString course = courseId.trimmed();
  if (!course.isEmpty()) query.eq(QStringLiteral("course_id"), course);
  query.order(QStringLiteral("created_at"), Order::Descending);
  // The teacher check runs where each row is decoded, before the caller reads it.
  tx::RowReading mine;
  // Passed on as it is: it knows nothing of the rows dropped below, so the places a caller
  // prepares can outnumber the rows kept.
  mine.sized = std::move(reading.sized);
  // The lambda owns the teacher's id and the caller's reader, as it outlives this statement. The
  // index goes on unchanged when earlier rows were dropped: if row 1 of three is another
  // teacher's, the caller sees 0 and 2.
  mine.read = [me, read = std::move(reading.read)](qsizetype index, const Json& row) {
    const Json& course = tx::field(row, "course");
    if (!course.is_object() || teacherIdOf(course) != me) return false;
    return !read || read(index, row);
  };
  co_return co_await tx::listRowTexts(query, std::move(mine));
}

QCoro::Task<JsonList> TeacherRepository::getPendingEnrollmentRequests() {
  const QString me = requireTeacher();
  JsonList rows = co_await client.from(QStringLiteral("enrollments"))
                      .select(kRequestColumns)
                      .eq(QStringLiteral("status"), QStringLiteral("pending"))
                      .order(QStringLiteral("created_at"), Order::Descending)
                      .list();
  co_return ofTeacher(std::move(rows), me);
}

QCoro::Task<std::optional<Json>> TeacherRepository::getEnrollmentById(QString enrollmentId) {
  const QString me = requireTeacher();
  const std::optional<Json> row = co_await client.from(QStringLiteral("enrollments"))
                                      .select(kStudentColumns)
                                      .eq(QStringLiteral("id"), enrollmentId)
                                      .maybeSingle();
  // A missing row and a row of another teacher's course give the same empty answer, so the caller
  // cannot tell them apart.
  if (!row || teacherIdOf(tx::field(*row, "course")) != me) co_return std::nullopt;
  co_return Json(*row);
}

QCoro::Task<JsonList> TeacherRepository::searchStudentsForCourse(QString courseId, QString search) {
  requireTeacher();
  Json params = Json::object();
  params["p_course_id"] = textJson(courseId);
  params["p_search"] = textJson(search.trimmed());
  const Json result = co_await client.rpc(QStringLiteral("teacher_search_students"), params);
  // The students page reads named keys of every row: anything but a list of objects is unusable.
  bool usable = result.is_array();
  // An empty array passes and means that nobody was found. A single item that is not an object
  // fails the whole reply instead of being dropped.
  if (usable)
    for (const Json& item : result) usable = usable && item.is_object();
  if (!usable) throw tx::OperationFailure(BackendAccess::invalidReplyText);
  co_return tx::objectsOf(result);
}

// The backend function does the writing. Its reply is not read, so a failure reaches the caller as
// an exception from the await and in no other way.
QCoro::Task<> TeacherRepository::addStudentToCourse(QString courseId, QString studentId, double fee, QString notes) {
  requireTeacher();
  Json params = Json::object();
  params["p_course_id"] = textJson(courseId);
  params["p_student_id"] = textJson(studentId);
  params["p_fee"] = fee;
  params["p_notes"] = textJson(notes.trimmed());
  co_await client.rpc(QStringLiteral("teacher_add_student_to_course"), params);
}

QCoro::Task<> TeacherRepository::approveEnrollment(QString enrollmentId) {
  const QString status = QStringLiteral("active");
  co_await updateEnrollmentStatus(std::move(enrollmentId), status);
}

QCoro::Task<> TeacherRepository::rejectEnrollment(QString enrollmentId) {
  const QString status = QStringLiteral("cancelled");
  co_await updateEnrollmentStatus(std::move(enrollmentId), status);
}

// If the fee step throws, the caller sees a failure although the enrollment is already active.
// approveEnrollmentReportingFee keeps the two outcomes apart.
QCoro::Task<> TeacherRepository::updateEnrollmentStatus(QString enrollmentId, QString status) {
  const bool activate = status == QLatin1String("active");
  co_await decidePendingEnrollment(enrollmentId, status);
  if (activate) co_await createInitialMonthlyFee(enrollmentId);
}

// A failed decision is thrown, while a failed fee is returned inside the Acceptance. The caller
// then knows that the approval stands and can call ensureInitialMonthlyFee; approving again would
// be refused, because the row is no longer pending.
QCoro::Task<TeacherRepository::Acceptance> TeacherRepository::approveEnrollmentReportingFee(QString enrollmentId) {
  co_await decidePendingEnrollment(enrollmentId, QStringLiteral("active"));
  std::exception_ptr feeFailure;
  try {
    co_await createInitialMonthlyFee(enrollmentId);
  } catch (...) {
    // Keeps the exception with its own type beyond the handler, so the caller can rethrow or
    // inspect it.
    feeFailure = std::current_exception();
  }
  co_return Acceptance{feeFailure};
}

// May be repeated after a failed attempt: once the month has its fee, createInitialMonthlyFee
// returns without writing.
QCoro::Task<> TeacherRepository::ensureInitialMonthlyFee(QString enrollmentId) {
  co_await createInitialMonthlyFee(std::move(enrollmentId));
}

// Checks the wanted status before any request, then reads the row to tell a missing request from
// another teacher's, and writes last. Each refusal has its own text.
QCoro::Task<> TeacherRepository::decidePendingEnrollment(QString enrollmentId, QString status) {
  const bool activate = status == QLatin1String("active");
  if (!activate && status != QLatin1String("cancelled"))
    throw tx::OperationFailure(QStringLiteral("حالة طلب الانضمام غير صحيحة."));
  const QString me = requireTeacher();
  const std::optional<Json> row = co_await client.from(QStringLiteral("enrollments"))
                                      .select(QStringLiteral("id, status, fee, course:courses(id, teacher_id)"))
                                      .eq(QStringLiteral("id"), enrollmentId)
                                      .maybeSingle();
  if (!row) throw tx::OperationFailure(QStringLiteral("طلب التسجيل غير موجود."));
  const Json& course = tx::field(*row, "course");
  if (!course.is_object() || teacherIdOf(course) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية تعديل هذا الطلب."));

  Json changes = Json::object();
  changes["status"] = textJson(status);
  // Approval starts the enrollment today with an open end; rejection clears both dates.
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
  // No row came back: the request had left pending between the read and the update, or the
  // backend's rules kept it.
  if (!changed)
    throw tx::OperationFailure(QStringLiteral("تعذر تحديث حالة طلب التسجيل. قد يكون الطلب قد عولج مسبقًا."));
}

// A missing fee or missing notes leaves that column alone, whereas notes that are given but blank
// are stored as null. The status is written each time.
QCoro::Task<> TeacherRepository::updateStudentEnrollment(QString enrollmentId, QString status,
                                                         std::optional<double> fee, std::optional<QString> notes) {
  static const QStringList statuses = {QStringLiteral("pending"), QStringLiteral("active"), QStringLiteral("expired"),
                                       QStringLiteral("cancelled")};
  if (!statuses.contains(status)) throw tx::OperationFailure(QStringLiteral("حالة الاشتراك غير صحيحة."));
  Json changes = Json::object();
  if (fee) changes["fee"] = *fee;
  if (notes) changes["notes"] = textOrNull(notes->trimmed());
  changes["status"] = textJson(status);
  co_await client.from(QStringLiteral("enrollments")).update(changes).eq(QStringLiteral("id"), enrollmentId).execute();
  // Runs after the update, so the fee just stored is the one charged. Saving an enrollment that
  // was active before comes here too and adds nothing when the month already has its fee.
  if (status == QLatin1String("active")) co_await createInitialMonthlyFee(enrollmentId);
}

// The row stays, marked cancelled and ended today; the roster reads then leave it out by its
// status.
QCoro::Task<> TeacherRepository::removeStudentFromCourse(QString enrollmentId) {
  Json changes = Json::object();
  changes["status"] = "cancelled";
  changes["end_date"] = textJson(todayText());
  co_await client.from(QStringLiteral("enrollments")).update(changes).eq(QStringLiteral("id"), enrollmentId).execute();
}

QCoro::Task<> TeacherRepository::changeStudentPassword(QString userId, QString password) {
  Json body = Json::object();
  body["userId"] = textJson(userId);
  body["password"] = textJson(password);
  const tx::FunctionResponse reply =
      co_await client.functions().invoke(QStringLiteral("admin-change-teacher-password"), std::move(body));
  // A function that answers 2xx but says it did not do it has not changed the password.
  const Json& success = tx::field(reply.data, "success");
  // A reply without the key passes. Where the key is present it must be the boolean true, so the
  // text "true" counts as a failure too.
  if (reply.data.is_object() && reply.data.contains("success") && success != Json(true))
    throw tx::OperationFailure(BackendAccess::extractFunctionMessage(reply.data, QStringLiteral("لم يؤكد الخادم تغيير كلمة المرور.")));
}

// Works from the stored enrollment, not from values passed in, so approval, edit and retry follow
// the same rule. An enrollment that is not active or has no positive fee gets no row, and that is
// no failure.
QCoro::Task<> TeacherRepository::createInitialMonthlyFee(QString enrollmentId) {
  const std::optional<Json> enrollment = co_await client.from(QStringLiteral("enrollments"))
                                             .select(QStringLiteral("id, student_id, course_id, status, start_date, fee"))
                                             .eq(QStringLiteral("id"), enrollmentId)
                                             .maybeSingle();
  if (!enrollment) throw tx::OperationFailure(QStringLiteral("لم يتم العثور على الاشتراك لإنشاء الرسم الشهري."));
  if (tx::textOf(*enrollment, "status") != QLatin1String("active")) co_return;
  const double fee = toDouble(tx::field(*enrollment, "fee"));
  // Written as a negation so that a NaN, for which every comparison is false, ends here as well.
  if (!(fee > 0)) co_return;
  // A missing or unreadable start date falls back to today. The month is stored as its first day,
  // while the due date keeps the day itself: a start on 17 March gives a fee_month of 1 March and
  // falls due on 17 March.
  const QDate start = parseStartDate(tx::textOf(*enrollment, "start_date")).value_or(QDate::currentDate());
  const QString feeMonth = dateText(QDate(start.year(), start.month(), 1));

  // Because fee_month is the first day of the month, this finds the fee whichever day the
  // enrollment started on.
  const std::optional<Json> existing = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                                           .select(QStringLiteral("id"))
                                           .eq(QStringLiteral("enrollment_id"), enrollmentId)
                                           .eq(QStringLiteral("fee_month"), feeMonth)
                                           .maybeSingle();
  if (existing) co_return;
  Json row = Json::object();
  row["enrollment_id"] = textJson(enrollmentId);
  row["fee_month"] = textJson(feeMonth);
  row["amount"] = fee;
  row["paid"] = 0.0;
  row["due_date"] = textJson(dateText(start));
  row["status"] = "unpaid";
  row["notes"] = Json();
  co_await client.from(QStringLiteral("enrollment_monthly_fees")).insert(row).execute();
}
