/*
 * Reads the signed-in student's own data from the backend and shapes it into held rows for the
 * pages. Queries start from the user id of the client's session, and later queries use ids taken
 * from the earlier replies: enrollments lead to fees, and enrollments with sections lead to
 * appointments. The financial summary is built on the monthly fee list, so both show the same rows
 * and the same remaining amounts. Nothing is kept between calls except the client reference, so
 * each call asks the backend again.
 */
#include "student_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QSet>

using tx::Json;
using tx::JsonList;
using tx::Order;
namespace SignedOut = BackendAccess::SignedOut;

namespace {

// enrollment_id is needed to find a fee's course title, and amount and paid to work out what
// remains; dropping one of them here would quietly give empty titles or zero amounts.
const QString kFeeColumns =
    QStringLiteral("id, enrollment_id, fee_month, amount, paid, due_date, status, notes, created_at, updated_at");
// The "course:" alias puts the joined courses row under the key "course", which is the key
// extractCourseTitle reads; the two must change together.
const QString kEnrollmentColumns =
    QStringLiteral("id, student_id, course_id, status, fee, paid, course:courses(id, title, grade, teacher_id)");
const QString kPaymentColumns =
    QStringLiteral("id, monthly_fee_id, amount, payment_date, payment_method, reference_number, notes, created_at");

// Money as a real number: numbers as they are, texts parsed after trimming; anything that does
// not parse, and a missing value, counts as 0.
double moneyOf(const Json& value) {
  // Numbers are taken directly and texts go through the decimal parser: 150.5 and " 150.5 " both
  // give 150.5, while "abc", null or an object gives 0.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return tx::parseDecimal(tx::textOf(value).trimmed()).value_or(0.0);
  return 0.0;
}

}  // namespace

// Expects an enrollment row selected with kEnrollmentColumns. When the joined course is null or
// absent the title is empty, so a fee can still be listed without one.
QString StudentRepository::extractCourseTitle(const Json& enrollment) {
  const Json& course = tx::field(enrollment, "course");
  if (!course.is_object()) return QString();
  return tx::textOf(course, "title").trimmed();
}

// Joins two lookups by the same user id, one after the other. The profile is required and its
// absence ends the call; the students row is optional and affects only the last three values.
QCoro::Task<std::optional<Held<CurrentStudentRow>>> StudentRepository::getCurrentStudent() {
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return std::nullopt;
  const std::optional<Json> profile = co_await TableRows::byId(
      client, QStringLiteral("profiles"), QStringLiteral("id, full_name, phone, role, status"), me);
  if (!profile) co_return std::nullopt;
  const std::optional<Json> student = co_await TableRows::byId(
      client, QStringLiteral("students"), QStringLiteral("id, student_number, grade, school_name"), me);
  Json result = Json::object();
  result["id"] = tx::toStd(me);
  // The e-mail comes from the signed-in account, not from the profiles row, whose selected columns
  // do not include it.
  result["email"] = tx::field(client.auth().currentUser(), "email");
  for (const char* key : {"full_name", "phone", "role", "status"}) result[key] = tx::field(*profile, key);
  // The keys are written even without a students row, with null values, so a reader finds the same
  // set of keys in both cases.
  for (const char* key : {"student_number", "grade", "school_name"})
    result[key] = student ? tx::field(*student, key) : Json();
  co_return Held<CurrentStudentRow>(std::move(result));
}

// Works in two requests: the student's enrollments first, then the fees whose enrollment_id is
// among them. The enrollments are kept by id so that each fee can be given its course title
// without another request.
QCoro::Task<HeldRows<StudentFeeRow>> StudentRepository::getMyMonthlyFees() {
  const QString me = BackendAccess::requireUserId(client, SignedOut::student);
  // There is no status filter here, unlike in the weekly schedule, so fees of enrollments that are
  // no longer active are listed too.
  const JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                                   .select(kEnrollmentColumns)
                                   .eq(QStringLiteral("student_id"), me)
                                   .list();
  if (enrollments.isEmpty()) co_return HeldRows<StudentFeeRow>{};
  QStringList ids;
  QHash<QString, Json> byId;
  for (const Json& enrollment : enrollments) {
    const QString id = tx::textOf(enrollment, "id");
    if (id.isEmpty()) continue;
    // An id that comes twice is asked for once, and the later enrollment row replaces the earlier
    // one in the hash.
    if (!byId.contains(id)) ids << id;
    byId.insert(id, enrollment);
  }
  if (ids.isEmpty()) co_return HeldRows<StudentFeeRow>{};

  JsonList fees = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                      .select(kFeeColumns)
                      .in(QStringLiteral("enrollment_id"), ids, tx::InQuoting::Always)
                      .order(QStringLiteral("fee_month"), Order::Descending)
                      .list();
  // A fee that is not a row is left out.
  JsonList kept;
  // Runs parallel to kept: the entry at an index describes the fee at the same index. A skipped
  // fee must therefore be skipped in both lists, or titles and amounts would shift to the wrong
  // fees.
  QList<StudentFeeJoined> joined;
  kept.reserve(fees.size());
  joined.reserve(fees.size());
  for (Json& fee : fees) {
    if (!fee.is_object()) continue;
    const auto it = byId.constFind(tx::textOf(fee, "enrollment_id"));
    // Must come before the fee is moved into kept, since it still reads amount and paid. An amount
    // of "200" with 50 paid leaves 150; an overpaid fee goes negative, 100 with 120 paid leaving
    // -20, as nothing is clamped.
    joined << StudentFeeJoined{it == byId.constEnd() ? QString() : extractCourseTitle(*it),
                               moneyOf(tx::field(fee, "amount")) - moneyOf(tx::field(fee, "paid"))};
    kept << std::move(fee);
  }
  co_return HeldRows<StudentFeeRow>(std::move(kept), std::move(joined));
}

QCoro::Task<FinancialSummary> StudentRepository::getMyFinancialSummary() {
  BackendAccess::requireUserId(client, SignedOut::student);
  HeldRows<StudentFeeRow> fees = co_await getMyMonthlyFees();
  double totalFees = 0.0, totalPaid = 0.0, totalRemaining = 0.0;
  for (const StudentFeeRow fee : fees) {
    // Amounts go through moneyOf, the same reading that produced each fee's remaining, so the
    // three totals agree apart from floating-point rounding. Fees of 200 and 100 with 50 and 100
    // paid give 300, 150 and 150.
    totalFees += moneyOf(fee.amountValue());
    totalPaid += moneyOf(fee.paidValue());
    totalRemaining += fee.remaining();
  }
  // Taken in its own statement before fees is moved: the order in which constructor arguments are
  // evaluated is not fixed, so a size read beside the move could come from an emptied list.
  const qint64 count = fees.size();
  co_return FinancialSummary(totalFees, totalPaid, totalRemaining, count, std::move(fees));
}

// Checks whose fee it is before asking for payments. The id is taken by value so that it stays
// alive in the coroutine across the waits.
QCoro::Task<HeldRows<StudentPaymentRow>> StudentRepository::getPaymentsForMonthlyFee(QString monthlyFeeId) {
  const QString me = BackendAccess::requireUserId(client, SignedOut::student);
  // Trimming serves only this test for a blank id; the queries below get the id as it was passed.
  if (monthlyFeeId.trimmed().isEmpty()) co_return HeldRows<StudentPaymentRow>{};
  const std::optional<Json> fee = co_await TableRows::byId(
      client, QStringLiteral("enrollment_monthly_fees"),
      QStringLiteral("id, enrollment_id, enrollment:enrollments(id, student_id)"), monthlyFeeId);
  if (!fee) co_return HeldRows<StudentPaymentRow>{};
  const Json& enrollment = tx::field(*fee, "enrollment");
  if (!enrollment.is_object()) co_return HeldRows<StudentPaymentRow>{};
  // The owner is known through the fee's enrollment. Another student's fee fails with a message,
  // whereas an unknown fee or one without an enrollment gives an empty list above.
  if (tx::textOf(enrollment, "student_id") != me)
    throw tx::OperationFailure(QStringLiteral("غير مسموح بالوصول إلى هذه الدفعات."));
  co_return HeldRows<StudentPaymentRow>(co_await TableRows::where(
      client, QStringLiteral("enrollment_payments"), kPaymentColumns, QStringLiteral("monthly_fee_id"), monthlyFeeId,
      TableRows::descending(QStringLiteral("payment_date")), TableRows::descending(QStringLiteral("created_at"))));
}

namespace {
// Collects one column's texts without repeats, in order of first appearance: 7, 9, 7 gives 7, 9.
// The search is linear, which suits the short lists of one student.
QStringList uniqueTextsOf(const JsonList& rows, std::string_view key) {
  QStringList out;
  for (const Json& row : rows) {
    const QString v = tx::textOf(row, key);
    if (!out.contains(v)) out << v;
  }
  return out;
}
}  // namespace

QCoro::Task<StudentRepository::WeeklySchedule> StudentRepository::getMyWeeklySchedule() {
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) throw tx::OperationFailure(SignedOut::notSignedIn);
  WeeklySchedule out;
  const JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                                   .select(QStringLiteral("id,course_id,student_id,status"))
                                   .eq(QStringLiteral("student_id"), userId)
                                   .eq(QStringLiteral("status"), QStringLiteral("active"))
                                   .list();
  if (enrollments.isEmpty()) co_return out;
  const QStringList courseIds = uniqueTextsOf(enrollments, "course_id");
  const QStringList enrollmentIds = uniqueTextsOf(enrollments, "id");
  // Neither query needs the other's reply, so they are awaited together. One gives the active
  // sections of the courses, the other the assignments whose ended_at is still null.
  auto [sectionRows, assigned] = co_await tx::whenAll(client.from(QStringLiteral("course_sections"))
                                                          .select(QStringLiteral("id,course_id,name,is_active"))
                                                          .in(QStringLiteral("course_id"), courseIds)
                                                          .eq(QStringLiteral("is_active"), true)
                                                          .list(),
                                                      client.from(QStringLiteral("section_enrollments"))
                                                          .select(QStringLiteral("enrollment_id,section_id"))
                                                          .in(QStringLiteral("enrollment_id"), enrollmentIds)
                                                          .isNull(QStringLiteral("ended_at"))
                                                          .list());
  const QStringList assignedIds = uniqueTextsOf(assigned, "section_id");
  JsonList sections;
  // Keeps the intersection: a section must be active in one of the courses and also be currently
  // assigned. With active sections 1, 2, 3 and assignments to 2 and 5, only 2 stays.
  for (const Json& s : sectionRows)
    if (assignedIds.contains(tx::textOf(s, "id"))) sections << s;
  // Has to run before sections is moved into the result below, because its ids filter this query.
  // Without sections the request is skipped and the appointments stay empty, while the courses are
  // still loaded.
  if (!sections.isEmpty())
    out.appointments = HeldRows<ScheduleAppointmentRow>(co_await client.from(QStringLiteral("section_schedule"))
                                                            .select(QStringLiteral("*"))
                                                            .in(QStringLiteral("section_id"), uniqueTextsOf(sections, "id"))
                                                            .eq(QStringLiteral("is_active"), true)
                                                            .order(QStringLiteral("weekday"), Order::Descending)
                                                            .order(QStringLiteral("starts_at"), Order::Descending)
                                                            .list());
  out.sections = HeldRows<ScheduleSectionRow>(std::move(sections));
  out.courses = HeldRows<CourseRow>(co_await client.from(QStringLiteral("courses"))
                                        .select(QStringLiteral("id,title,grade,description"))
                                        .in(QStringLiteral("id"), courseIds)
                                        .list());
  co_return out;
}

// The call passes no arguments, so the student is not named in it; a failure is not caught here
// and reaches whoever awaits the task.
QCoro::Task<> StudentRepository::sendPresenceHeartbeat() {
  if (!client.auth().currentSession()) co_return;
  co_await client.rpc(QStringLiteral("student_presence_heartbeat"));
}
