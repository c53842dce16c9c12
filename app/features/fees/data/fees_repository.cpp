/*
 * Reads a teacher's monthly fees and payments and writes payment changes, keeping each fee's paid
 * amount and status in step with its payments. The two list reads fetch the fees with their
 * enrollment and course, keep those whose course names the signed-in teacher, and then look up the
 * students of the kept ones. A payment write reads the stored row, checks owner and amount,
 * writes, and only then has the fee recalculated from its stored payments. That order matters,
 * because the recalculation reads the payments back from the backend. Sums and limits are worked
 * out in whole agorot and turned back into shekels for storing or showing.
 */
#include "fees_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/pool_work.h"
#include "app/core/data/table_rows.h"
#include "app/core/format/value_text.h"
#include "platform/async/async.h"
#include "platform/backend/row_texts.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <cmath>

using BackendAccess::textOrNull;
using tx::Json;
using tx::JsonList;
using tx::Order;

namespace {

Json feeTextJson(const QString& text) { return Json(tx::toStd(text)); }
// An absent value becomes JSON null here; a present one is trimmed before textOrNull decides on
// it.
Json feeTrimmedOrNull(const std::optional<QString>& text) { return text ? textOrNull(text->trimmed()) : Json(); }
// The day alone, with no time or zone, so a stored date can't shift when it is read in another
// time zone.
QString feeDateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
// The nested enrollment and course are not only for display: isOwnFee follows them to teacher_id,
// so dropping that column would leave the ownership check nothing to compare.
const QString kTeacherFeeColumns = QStringLiteral(
    "id, enrollment_id, fee_month, amount, paid, due_date, status, notes, created_at, updated_at, "
    "enrollment:enrollments(id, course_id, student_id, status, fee, paid, course:courses(id, title, grade, "
    "teacher_id))");
const QString kTeacherPaymentColumns = QStringLiteral(
    "id, monthly_fee_id, amount, payment_date, payment_method, reference_number, receipt_number, notes, created_by, "
    "created_at");
// Just enough nesting to reach the course's teacher. It closes its own brackets; a select that
// puts it inside monthly_fee(...) has to add the outer closing bracket itself.
const QString kOwnerChain = QStringLiteral("enrollment:enrollments(id, course_id, course:courses(id, teacher_id))");

using feerows::agorotOf;
using feerows::shekelsOf;
using feerows::storedAmount;

// A payment must be worth at least one agora once rounded to whole agorot; anything less would be
// stored and then count as nothing.
bool isPositivePayment(double amount) { return amount > 0 && agorotOf(amount) > 0; }
// Always two digits after the point: 3330 agorot reads "33.30".
QString twoDecimals(qint64 agorot) { return QString::number(shekelsOf(agorot), 'f', 2); }

// The teacher_id at the end of fee -> enrollment -> course, in text form ("" when a link is missing).
QString feeTeacherId(const Json& fee) {
  // The two lookups are chained without a check between them, so the single test below covers a
  // missing enrollment as well as a missing course.
  const Json& course = tx::field(tx::field(fee, "enrollment"), "course");
  return course.is_object() ? tx::textOf(course, "teacher_id") : QString();
}

}  // namespace

namespace {

// A fee of a course of the teacher's (a fee whose enrollment or course did not come is not).
bool isOwnFee(const Json& row, const QString& me) {
  const Json& enrollment = tx::field(row, "enrollment");
  // The links are checked before the ids are compared, because feeTeacherId answers a broken chain
  // with an empty text, which must not take part in the comparison.
  if (!enrollment.is_object() || !tx::field(enrollment, "course").is_object()) return false;
  return feeTeacherId(row) == me;
}

// The students the fees name, each once, in the order of the fees.
QStringList distinctFeeStudents(const std::vector<QString>& ids) {
  return BackendAccess::cleanIds(QStringList(ids.begin(), ids.end()));
}

// The fees of the teacher among the rows read, and the student of each.
struct OwnFees {
  // The two lists run in parallel: studentIds[i] belongs to kept[i].
  JsonList kept{};
  std::vector<QString> studentIds{};
};

OwnFees ownFeesOf(JsonList rows, const QString& me) {
  // Rows are moved, not copied: a teacher may have thousands of fees.
  OwnFees own;
  // Room for every row read, so that the kept list doesn't grow step by step when most fees are
  // the teacher's.
  own.kept.reserve(rows.size());
  for (Json& row : rows) {
    if (!isOwnFee(row, me)) continue;
    // Read before the row is moved on the next line; afterwards the row has nothing left to read.
    own.studentIds.push_back(feerows::studentIdOf(row));
    own.kept << std::move(row);
  }
  return own;
}

}  // namespace

// The id that every ownership check here compares with. The methods that need it ask for it before
// their first request, so no backend call is made without it.
QString FeesRepository::requireTeacher() {
  return BackendAccess::requireUserId(client, BackendAccess::SignedOut::teacher);
}

QCoro::Task<HeldRows<FeeRow>> FeesRepository::getMyMonthlyFees() {
  const QString me = requireTeacher();
  // The request itself names no teacher. Which fees belong to this one is decided from the nested
  // course when the rows are sorted below, and the backend's newest-first order survives that.
  JsonList rows = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                      .select(kTeacherFeeColumns)
                      .order(QStringLiteral("fee_month"), Order::Descending)
                      .list();
  // A teacher's thousands of fees are gone through on the pool, so that the window keeps drawing
  // (the list is moved along, never copied).
  std::function<OwnFees()> sort = [rows = std::move(rows), me]() mutable { return ownFeesOf(std::move(rows), me); };
  // Sorting has to finish before the students are asked for, since only the teacher's own fees say
  // which students are needed.
  OwnFees own = co_await poolwork::run<OwnFees>(std::move(sort));
  // Shared and const, so the join on the pool can read the students without copying them.
  auto students =
      std::make_shared<const feerows::FeeStudents>(co_await readFeeStudents(distinctFeeStudents(own.studentIds)));
  // named is filled in the order of kept, so the two stay matched by position when both are handed
  // to HeldRows. The names are looked up first, while the rows are still in kept.
  std::function<HeldRows<FeeRow>()> join = [kept = std::move(own.kept), students]() mutable {
    QList<feerows::FeeStudent> named;
    named.reserve(kept.size());
    for (const Json& row : kept) named.append(feerows::feeStudentOf(row, *students));
    return HeldRows<FeeRow>(std::move(kept), std::move(named));
  };
  co_return co_await poolwork::run<HeldRows<FeeRow>>(std::move(join));
}

QCoro::Task<FeesRepository::FeeTexts> FeesRepository::getMyMonthlyFeeTexts(tx::RowReading reading) {
  const QString me = requireTeacher();
  auto query = client.from(QStringLiteral("enrollment_monthly_fees"));
  query.select(kTeacherFeeColumns).order(QStringLiteral("fee_month"), Order::Descending);
  // The teacher check runs where each row is decoded, before the caller reads it; the student of
  // each row is noted there too, by its place in the reply.
  auto ids = std::make_shared<std::vector<QString>>();
  tx::RowReading mine;
  // Gives each row of the reply an empty slot before any row is read, so a row can write its
  // student by index without the vector growing. The caller's own sized, when there is one, still
  // hears the full count, other teachers' rows included.
  mine.sized = [ids, sized = std::move(reading.sized)](qsizetype count) {
    ids->assign(size_t(count), QString());
    if (sized) sized(count);
  };
  // The owner is checked first, so the caller's read never sees another teacher's fee. The caller
  // may refuse a fee too by returning false; either way the row is dropped and its slot stays
  // empty.
  mine.read = [me, ids, read = std::move(reading.read)](qsizetype index, const Json& row) {
    if (!isOwnFee(row, me) || (read && !read(index, row))) return false;
    (*ids)[size_t(index)] = feerows::studentIdOf(row);
    return true;
  };
  tx::ReadRowTexts read = co_await tx::listRowTexts(query, std::move(mine));
  FeeTexts texts;
  // Equal counts mean that no row was dropped, so the slots already match the rows and are taken
  // whole. Otherwise keptFrom picks them: with five rows read and 0, 2 and 3 kept, the student ids
  // come from slots 0, 2 and 3, in that order.
  if (qsizetype(ids->size()) == read.rows.size()) {
    texts.studentIds = std::move(*ids);
  } else {
    texts.studentIds.reserve(size_t(read.keptFrom.size()));
    for (qsizetype from : read.keptFrom) texts.studentIds.push_back(std::move((*ids)[size_t(from)]));
  }
  ids.reset();
  texts.students =
      std::make_shared<const feerows::FeeStudents>(co_await readFeeStudents(distinctFeeStudents(texts.studentIds)));
  // The lambda holds its own share of the students, so rows can still be joined when they are read
  // long after this call has ended.
  texts.rows = FeeRowTexts(std::move(read.rows), [students = texts.students](const Json& row) {
    return feerows::feeStudentOf(row, *students);
  });
  texts.keptFrom = std::move(read.keptFrom);
  co_return texts;
}

// A student's details lie in two tables under the same id: number, grade and school in students,
// name, phone and picture in profiles. Both are asked with the same id list and then merged.
QCoro::Task<feerows::FeeStudents> FeesRepository::readFeeStudents(QStringList studentIds) {
  // Without ids there is nothing to look up, so a teacher with no fees costs no further requests.
  if (studentIds.isEmpty()) co_return feerows::FeeStudents();
  // Neither read needs the other's answer: both are on their way before the first is awaited.
  auto [studentRows, profileRows] =
      co_await tx::whenAll(client.from(QStringLiteral("students"))
                               .select(QStringLiteral("id, student_number, grade, school_name"))
                               .in(QStringLiteral("id"), studentIds, tx::InQuoting::Always)
                               .list(),
                           client.from(QStringLiteral("profiles"))
                               .select(QStringLiteral("id, full_name, phone, avatar_url"))
                               .in(QStringLiteral("id"), studentIds, tx::InQuoting::Always)
                               .list());
  co_return feerows::feeStudentsOf(studentRows, profileRows);
}

QCoro::Task<HeldRows<FeePaymentRow>> FeesRepository::getPaymentsForMonthlyFee(QString feeId) {
  // payment_date is a day without a time, so payments of the same day are told apart by
  // created_at, the latest first.
  co_return HeldRows<FeePaymentRow>(co_await TableRows::where(
      client, QStringLiteral("enrollment_payments"), kTeacherPaymentColumns, QStringLiteral("monthly_fee_id"), feeId,
      TableRows::descending(QStringLiteral("payment_date")), TableRows::descending(QStringLiteral("created_at"))));
}

QCoro::Task<Json> FeesRepository::insertPayment(QString feeId, double amount, QString paymentMethod,
                                                std::optional<QString> referenceNumber, std::optional<QString> notes) {
  const QString me = requireTeacher();
  // An amount such as 0.004 is above zero but rounds to 0 agorot, so it is refused here before
  // anything is read.
  if (!isPositivePayment(amount)) throw tx::OperationFailure(QStringLiteral("يجب أن يكون مبلغ الدفعة أكبر من صفر."));
  // Read afresh from the backend, because the amounts a dialog was opened with may have changed
  // since.
  const std::optional<Json> fee =
      co_await TableRows::byId(client, QStringLiteral("enrollment_monthly_fees"),
                               QStringLiteral("id, amount, paid, status, ") + kOwnerChain, feeId);
  if (!fee) throw tx::OperationFailure(QStringLiteral("سجل الرسوم غير موجود."));
  if (feeTeacherId(*fee) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إضافة دفعة لهذا الطالب."));
  // Each amount is rounded to agorot before subtracting. For a fee of 0.30 with 0.10 paid this
  // gives 30 - 10 = 20, so a payment of 0.20 passes; in binary fractions 0.3 - 0.1 falls just
  // below 0.2 and would refuse it.
  const qint64 remaining =
      agorotOf(storedAmount(tx::field(*fee, "amount"))) - agorotOf(storedAmount(tx::field(*fee, "paid")));
  // Tested before the amount, so a settled fee gets its own message instead of one that offers a
  // remainder of 0.00.
  if (remaining <= 0) throw tx::OperationFailure(QStringLiteral("تم سداد هذا الرسم بالكامل."));
  if (agorotOf(amount) > remaining)
    throw tx::OperationFailure(QStringLiteral("مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: ") +
                               twoDecimals(remaining));

  Json row = Json::object();
  row["monthly_fee_id"] = feeTextJson(feeId);
  row["amount"] = amount;
  // The clock gives UTC, and the day is taken after converting to local time. A payment recorded
  // shortly after local midnight thus carries the new day even while UTC is still on the day
  // before.
  row["payment_date"] = feeTextJson(feeDateText(tx::Clock::instance().nowUtc().toLocalTime().date()));
  row["payment_method"] = textOrNull(paymentMethod.trimmed());
  row["reference_number"] = feeTrimmedOrNull(referenceNumber);
  row["notes"] = feeTrimmedOrNull(notes);
  row["created_by"] = feeTextJson(me);
  co_return co_await TableRows::insertReturning(client, QStringLiteral("enrollment_payments"), row);
}

// A failed recalculation throws from here although the payment is already stored. A caller that
// must tell the two cases apart uses addPaymentReportingTotals.
QCoro::Task<Json> FeesRepository::addPayment(QString feeId, double amount, QString paymentMethod,
                                             std::optional<QString> referenceNumber, std::optional<QString> notes) {
  // feeId is copied while the other texts are moved, since the recalculation still needs it.
  const Json inserted =
      co_await insertPayment(feeId, amount, std::move(paymentMethod), std::move(referenceNumber), std::move(notes));
  co_await recalculateMonthlyFee(feeId);
  co_return Json(inserted);
}

QCoro::Task<FeesRepository::RecordedPayment> FeesRepository::addPaymentReportingTotals(
    QString feeId, double amount, QString paymentMethod, std::optional<QString> referenceNumber,
    std::optional<QString> notes) {
  RecordedPayment recorded;
  // Outside the try on purpose: a refused or failed insert stored nothing known to the caller, so
  // it must still throw.
  recorded.payment = Held<FeePaymentRow>(
      co_await insertPayment(feeId, amount, std::move(paymentMethod), std::move(referenceNumber), std::move(notes)));
  try {
    co_await recalculateMonthlyFee(feeId);
  } catch (...) {
    // Kept as an exception_ptr so that the caller can later show or rethrow the original failure.
    recorded.totalsFailure = std::current_exception();
  }
  co_return recorded;
}

QCoro::Task<> FeesRepository::updatePayment(QString paymentId, double amount, QDateTime paymentDate,
                                            QString paymentMethod, std::optional<QString> referenceNumber,
                                            std::optional<QString> notes) {
  const QString me = requireTeacher();
  if (!isPositivePayment(amount)) throw tx::OperationFailure(QStringLiteral("يجب أن يكون مبلغ الدفعة أكبر من صفر."));
  // One read brings the payment, its fee and the course's teacher, so the owner and the limit are
  // judged from the same answer.
  const std::optional<Json> payment =
      co_await client.from(QStringLiteral("enrollment_payments"))
          .select(QStringLiteral("id, monthly_fee_id, amount, monthly_fee:enrollment_monthly_fees(id, amount, paid, ") +
                  kOwnerChain + QLatin1Char(')'))
          .eq(QStringLiteral("id"), paymentId)
          .maybeSingle();
  if (!payment) throw tx::OperationFailure(QStringLiteral("الدفعة غير موجودة."));
  const Json& fee = tx::field(*payment, "monthly_fee");
  if (feeTeacherId(fee) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية تعديل هذه الدفعة."));
  // The fee's paid amount already contains this payment, so its old value is added back. With a
  // fee of 100, 80 paid and a payment of 30 being edited, the limit is 10000 - 8000 + 3000 = 5000
  // agorot, or 50.00.
  const qint64 maximum = agorotOf(storedAmount(tx::field(fee, "amount"))) -
                         agorotOf(storedAmount(tx::field(fee, "paid"))) +
                         agorotOf(storedAmount(tx::field(*payment, "amount")));
  if (agorotOf(amount) > maximum)
    throw tx::OperationFailure(QStringLiteral("مبلغ الدفعة أكبر من المبلغ المتاح. الحد الأقصى: ") +
                               twoDecimals(maximum));

  Json changes = Json::object();
  changes["amount"] = amount;
  changes["payment_date"] = feeTextJson(feeDateText(paymentDate.date()));
  changes["payment_method"] = textOrNull(paymentMethod.trimmed());
  changes["reference_number"] = feeTrimmedOrNull(referenceNumber);
  changes["notes"] = feeTrimmedOrNull(notes);
  co_await TableRows::updateWhere(client, QStringLiteral("enrollment_payments"), changes, QStringLiteral("id"),
                                  paymentId);
  // The fee comes from the payment read above, not from the caller. A payment without a fee id has
  // no totals to bring up to date.
  const QString feeId = tx::textOf(*payment, "monthly_fee_id");
  if (!feeId.isEmpty()) co_await recalculateMonthlyFee(feeId);
}

QCoro::Task<> FeesRepository::deletePayment(QString paymentId) {
  const QString me = requireTeacher();
  // Read before the delete, because both the ownership check and the later recalculation need
  // links that are gone with the row.
  const std::optional<Json> payment =
      co_await client.from(QStringLiteral("enrollment_payments"))
          .select(QStringLiteral("id, monthly_fee_id, monthly_fee:enrollment_monthly_fees(id, ") + kOwnerChain +
                  QLatin1Char(')'))
          .eq(QStringLiteral("id"), paymentId)
          .maybeSingle();
  if (!payment) throw tx::OperationFailure(QStringLiteral("الدفعة غير موجودة."));
  if (feeTeacherId(tx::field(*payment, "monthly_fee")) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية حذف هذه الدفعة."));
  co_await TableRows::removeWhere(client, QStringLiteral("enrollment_payments"), QStringLiteral("id"), paymentId);
  const QString feeId = tx::textOf(*payment, "monthly_fee_id");
  if (!feeId.isEmpty()) co_await recalculateMonthlyFee(feeId);
}

// Works the totals out from all stored payments instead of adding or subtracting the last change.
// Running it again therefore gives the same result, and a later run also makes good one that
// failed earlier.
QCoro::Task<> FeesRepository::recalculateMonthlyFee(QString feeId) {
  const std::optional<Json> fee = co_await TableRows::byId(client, QStringLiteral("enrollment_monthly_fees"),
                                                           QStringLiteral("id, amount, enrollment_id"), feeId);
  if (!fee) throw tx::OperationFailure(QStringLiteral("الرسم الشهري غير موجود."));
  const qint64 amount = agorotOf(storedAmount(tx::field(*fee, "amount")));
  const JsonList payments = co_await client.from(QStringLiteral("enrollment_payments"))
                                .select(QStringLiteral("amount"))
                                .eq(QStringLiteral("monthly_fee_id"), feeId)
                                .list();
  qint64 sum = 0;
  // Each payment is rounded before it is added, so the sum is exact: three payments of 0.10 make
  // 30 agorot.
  for (const Json& payment : payments) sum += agorotOf(storedAmount(tx::field(payment, "amount")));
  // The paid amount never exceeds the fee: payments of 120 on a fee of 100 are stored as 100 paid.
  qint64 paid = std::min(sum, amount);
  QString status;
  // Must come first. For a negative fee the cap above makes paid negative as well, so it is set
  // back to 0 here. For an ordinary fee of 100 with payments of 40 and 25, paid is 6500 of 10000
  // and the last branch gives "partial".
  if (amount <= 0) {
    status = QStringLiteral("unpaid");
    paid = 0;
  } else if (paid <= 0) {
    status = QStringLiteral("unpaid");
  } else if (paid >= amount) {
    status = QStringLiteral("paid");
    paid = amount;
  } else {
    status = QStringLiteral("partial");
  }
  Json changes = Json::object();
  changes["paid"] = shekelsOf(paid);
  changes["status"] = feeTextJson(status);
  changes["updated_at"] = feeTextJson(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  co_await TableRows::updateWhere(client, QStringLiteral("enrollment_monthly_fees"), changes, QStringLiteral("id"),
                                  feeId);
}

QCoro::Task<> FeesRepository::ensureInitialMonthlyFee(QString enrollmentId) {
  const std::optional<Json> enrollment =
      co_await TableRows::byId(client, QStringLiteral("enrollments"),
                               QStringLiteral("id, student_id, course_id, status, start_date, fee"), enrollmentId);
  if (!enrollment) throw tx::OperationFailure(QStringLiteral("لم يتم العثور على الاشتراك لإنشاء الرسم الشهري."));
  // An enrollment that isn't active, or one without a fee above zero, is no error: there is
  // nothing to charge, so the call ends quietly. Only a missing enrollment throws.
  if (tx::textOf(*enrollment, "status") != QLatin1String("active")) co_return;
  const double fee = storedAmount(tx::field(*enrollment, "fee"));
  // Written as a negation so that a value that is not a number stops here too.
  if (!(fee > 0)) co_return;
  // A missing or unreadable start date falls back to today in local time.
  const QDate start = ValueText::dateOf(tx::toJson(tx::textOf(*enrollment, "start_date")))
                          .value_or(tx::Clock::instance().nowUtc().toLocalTime().date());
  // A month is stored as its first day, which makes the lookup below an exact match: a start on
  // 2024-04-17 gives the month 2024-04-01, while due_date further down keeps 2024-04-17.
  const QString feeMonth = feeDateText(QDate(start.year(), start.month(), 1));

  // This lookup is what makes a repeated call harmless: a fee already there for the same
  // enrollment and month ends it without an insert.
  const std::optional<Json> existing = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                                           .select(QStringLiteral("id"))
                                           .eq(QStringLiteral("enrollment_id"), enrollmentId)
                                           .eq(QStringLiteral("fee_month"), feeMonth)
                                           .maybeSingle();
  if (existing) co_return;
  Json row = Json::object();
  row["enrollment_id"] = feeTextJson(enrollmentId);
  row["fee_month"] = feeTextJson(feeMonth);
  row["amount"] = fee;
  row["paid"] = 0.0;
  row["due_date"] = feeTextJson(feeDateText(start));
  row["status"] = "unpaid";
  row["notes"] = Json();
  co_await client.from(QStringLiteral("enrollment_monthly_fees")).insert(row).execute();
}
