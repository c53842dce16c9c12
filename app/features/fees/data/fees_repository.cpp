#include "fees_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/pool_work.h"
#include "app/core/format/value_text.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <cmath>

using tx::Json;
using tx::JsonList;
using tx::Order;
using BackendAccess::textOrNull;

namespace {

Json feeTextJson(const QString& text) { return Json(tx::toStd(text)); }
Json feeTrimmedOrNull(const std::optional<QString>& text) { return text ? textOrNull(text->trimmed()) : Json(); }
QString feeDateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
// null -> 0, numbers as they are (huge ones are held in whole agorot below), anything else through
// its text as a decimal, 0 when it does not parse.
double feeRowAmount(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  return tx::parseDecimal(tx::textOf(value)).value_or(0);
}

const QString kTeacherFeeColumns = QStringLiteral(
    "id, enrollment_id, fee_month, amount, paid, due_date, status, notes, created_at, updated_at, "
    "enrollment:enrollments(id, course_id, student_id, status, fee, paid, course:courses(id, title, grade, teacher_id))");
const QString kTeacherPaymentColumns = QStringLiteral(
    "id, monthly_fee_id, amount, payment_date, payment_method, reference_number, receipt_number, notes, created_by, "
    "created_at");
const QString kOwnerChain = QStringLiteral("enrollment:enrollments(id, course_id, course:courses(id, teacher_id))");

// Money in whole agorot: amounts are kept to two decimals, and comparing or adding binary
// fractions (100 - 99.7 is a little under 0.30) would refuse exact payments.
// No real fee or payment comes near this many agorot (ninety billion shekels); amounts past it,
// infinity included, are held there, so that sums and differences of a few of them stay far from
// the 64-bit limit instead of wrapping round. Not-a-number counts as nothing.
constexpr qint64 kMostAgorot = 9'000'000'000'000;
qint64 agorot(double amount) {
  if (std::isnan(amount)) return 0;
  const double hundredths = amount * 100.0;
  if (!(std::fabs(hundredths) < double(kMostAgorot))) return amount > 0 ? kMostAgorot : -kMostAgorot;
  return std::llround(hundredths);
}
// A payment must be worth at least one agora once rounded to whole agorot; anything less would be
// stored and then count as nothing.
bool isPositivePayment(double amount) { return amount > 0 && agorot(amount) > 0; }
double shekels(qint64 agorot) { return static_cast<double>(agorot) / 100.0; }
QString twoDecimals(qint64 agorot) { return QString::number(shekels(agorot), 'f', 2); }

// The teacher_id at the end of fee -> enrollment -> course, in text form ("" when a link is missing).
QString feeTeacherId(const Json& fee) {
  const Json& course = tx::field(tx::field(fee, "enrollment"), "course");
  return course.is_object() ? tx::textOf(course, "teacher_id") : QString();
}

QHash<QString, Json> lastRowById(const JsonList& rows) {
  QHash<QString, Json> index;
  for (const Json& row : rows) index.insert(tx::textOf(row, "id"), row);
  return index;
}

QString trimmedText(const Json& value) { return tx::textOf(value).trimmed(); }

}  // namespace

namespace {

// The fees of the teacher among the rows read, and the students they name (each once, in order).
struct OwnFees {
  JsonList kept;
  QStringList studentIds;
};

OwnFees ownFeesOf(JsonList rows, const QString& me) {
  // Rows are moved, not copied: a teacher may have thousands of fees.
  OwnFees own;
  own.kept.reserve(rows.size());
  QSet<QString> seenStudents;
  for (Json& row : rows) {
    const Json& enrollment = tx::field(row, "enrollment");
    if (!enrollment.is_object() || !tx::field(enrollment, "course").is_object()) continue;
    if (feeTeacherId(row) != me) continue;
    const QString studentId = tx::textOf(enrollment, "student_id");
    if (!studentId.isEmpty() && !seenStudents.contains(studentId)) {
      seenStudents.insert(studentId);
      own.studentIds << studentId;
    }
    own.kept << std::move(row);
  }
  return own;
}

// Each fee with the names the page shows and what remains of it; `readAmount` reads an amount.
JsonList completedFees(JsonList kept, const JsonList& studentRows, const JsonList& profileRows,
                       double (*readAmount)(const Json&)) {
  const QHash<QString, Json> students = lastRowById(studentRows);
  const QHash<QString, Json> profiles = lastRowById(profileRows);
  static const Json none;
  for (Json& row : kept) {
    // Everything is read before the first key is added: adding keys moves the row's values, which
    // a reference into it would not survive.
    const Json& enrollment = tx::field(row, "enrollment");
    const QString studentId = tx::textOf(enrollment, "student_id");
    const QString courseTitle = trimmedText(tx::field(tx::field(enrollment, "course"), "title"));
    const auto student = students.constFind(studentId);
    const auto profile = profiles.constFind(studentId);
    const QString name = trimmedText(tx::field(profile == profiles.constEnd() ? none : *profile, "full_name"));
    const Json& studentRow = student == students.constEnd() ? none : *student;
    const QString number = trimmedText(tx::field(studentRow, "student_number"));
    const QString grade = trimmedText(tx::field(studentRow, "grade"));
    const double remaining =
        shekels(agorot(readAmount(tx::field(row, "amount"))) - agorot(readAmount(tx::field(row, "paid"))));
    row["student_name"] = feeTextJson(name);
    row["student_number"] = feeTextJson(number);
    row["student_grade"] = feeTextJson(grade);
    row["course_title"] = feeTextJson(courseTitle);
    row["remaining"] = remaining;
  }
  return kept;
}

}  // namespace

QString FeesRepository::requireTeacher() {
  return BackendAccess::requireUserId(client, BackendAccess::SignedOut::teacher);
}

QCoro::Task<JsonList> FeesRepository::getMyMonthlyFees() {
  const QString me = requireTeacher();
  JsonList rows = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                      .select(kTeacherFeeColumns)
                      .order(QStringLiteral("fee_month"), Order::Descending)
                      .list();
  // A teacher's thousands of fees are gone through on the pool, so that the window keeps drawing
  // (the list is moved along, never copied).
  std::function<OwnFees()> sort = [rows = std::move(rows), me]() mutable { return ownFeesOf(std::move(rows), me); };
  OwnFees own = co_await poolwork::run<OwnFees>(std::move(sort));

  JsonList studentRows, profileRows;
  if (!own.studentIds.isEmpty()) {
    studentRows = co_await client.from(QStringLiteral("students"))
                      .select(QStringLiteral("id, student_number, grade, school_name"))
                      .in(QStringLiteral("id"), own.studentIds, tx::InQuoting::Always)
                      .list();
    profileRows = co_await client.from(QStringLiteral("profiles"))
                      .select(QStringLiteral("id, full_name, phone, avatar_url"))
                      .in(QStringLiteral("id"), own.studentIds, tx::InQuoting::Always)
                      .list();
  }
  double (*number)(const Json&) = &feeRowAmount;
  std::function<JsonList()> complete = [kept = std::move(own.kept), studentRows = std::move(studentRows),
                                        profileRows = std::move(profileRows), number]() mutable {
    return completedFees(std::move(kept), studentRows, profileRows, number);
  };
  co_return co_await poolwork::run<JsonList>(std::move(complete));
}

QCoro::Task<JsonList> FeesRepository::getPaymentsForMonthlyFee(QString feeId) {
  co_return co_await client.from(QStringLiteral("enrollment_payments"))
      .select(kTeacherPaymentColumns)
      .eq(QStringLiteral("monthly_fee_id"), feeId)
      .order(QStringLiteral("payment_date"), Order::Descending)
      .order(QStringLiteral("created_at"), Order::Descending)
      .list();
}

QCoro::Task<Json> FeesRepository::insertPayment(QString feeId, double amount, QString paymentMethod,
                                                   std::optional<QString> referenceNumber, std::optional<QString> notes) {
  const QString me = requireTeacher();
  if (!isPositivePayment(amount)) throw tx::OperationFailure(QStringLiteral("يجب أن يكون مبلغ الدفعة أكبر من صفر."));
  const std::optional<Json> fee = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                                      .select(QStringLiteral("id, amount, paid, status, ") + kOwnerChain)
                                      .eq(QStringLiteral("id"), feeId)
                                      .maybeSingle();
  if (!fee) throw tx::OperationFailure(QStringLiteral("سجل الرسوم غير موجود."));
  if (feeTeacherId(*fee) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إضافة دفعة لهذا الطالب."));
  const qint64 remaining = agorot(feeRowAmount(tx::field(*fee, "amount"))) - agorot(feeRowAmount(tx::field(*fee, "paid")));
  if (remaining <= 0) throw tx::OperationFailure(QStringLiteral("تم سداد هذا الرسم بالكامل."));
  if (agorot(amount) > remaining)
    throw tx::OperationFailure(QStringLiteral("مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: ") + twoDecimals(remaining));

  Json row = Json::object();
  row["monthly_fee_id"] = feeTextJson(feeId);
  row["amount"] = amount;
  row["payment_date"] = feeTextJson(feeDateText(QDate::currentDate()));
  row["payment_method"] = textOrNull(paymentMethod.trimmed());
  row["reference_number"] = feeTrimmedOrNull(referenceNumber);
  row["notes"] = feeTrimmedOrNull(notes);
  row["created_by"] = feeTextJson(me);
  co_return co_await client.from(QStringLiteral("enrollment_payments")).insert(row).select(QStringLiteral("*")).single();
}

QCoro::Task<Json> FeesRepository::addPayment(QString feeId, double amount, QString paymentMethod,
                                                std::optional<QString> referenceNumber, std::optional<QString> notes) {
  const Json inserted = co_await insertPayment(feeId, amount, std::move(paymentMethod), std::move(referenceNumber),
                                               std::move(notes));
  co_await recalculateMonthlyFee(feeId);
  co_return Json(inserted);
}

QCoro::Task<FeesRepository::RecordedPayment> FeesRepository::addPaymentReportingTotals(
    QString feeId, double amount, QString paymentMethod, std::optional<QString> referenceNumber,
    std::optional<QString> notes) {
  RecordedPayment recorded;
  recorded.payment = co_await insertPayment(feeId, amount, std::move(paymentMethod), std::move(referenceNumber),
                                            std::move(notes));
  try {
    co_await recalculateMonthlyFee(feeId);
  } catch (...) {
    recorded.totalsFailure = std::current_exception();
  }
  co_return recorded;
}

QCoro::Task<> FeesRepository::updatePayment(QString paymentId, double amount, QDateTime paymentDate,
                                               QString paymentMethod, std::optional<QString> referenceNumber,
                                               std::optional<QString> notes) {
  const QString me = requireTeacher();
  if (!isPositivePayment(amount)) throw tx::OperationFailure(QStringLiteral("يجب أن يكون مبلغ الدفعة أكبر من صفر."));
  const std::optional<Json> payment =
      co_await client.from(QStringLiteral("enrollment_payments"))
          .select(QStringLiteral("id, monthly_fee_id, amount, monthly_fee:enrollment_monthly_fees(id, amount, paid, ") +
                  kOwnerChain + QLatin1Char(')'))
          .eq(QStringLiteral("id"), paymentId)
          .maybeSingle();
  if (!payment) throw tx::OperationFailure(QStringLiteral("الدفعة غير موجودة."));
  const Json& fee = tx::field(*payment, "monthly_fee");
  if (feeTeacherId(fee) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية تعديل هذه الدفعة."));
  const qint64 maximum = agorot(feeRowAmount(tx::field(fee, "amount"))) - agorot(feeRowAmount(tx::field(fee, "paid"))) +
                         agorot(feeRowAmount(tx::field(*payment, "amount")));
  if (agorot(amount) > maximum)
    throw tx::OperationFailure(QStringLiteral("مبلغ الدفعة أكبر من المبلغ المتاح. الحد الأقصى: ") + twoDecimals(maximum));

  Json changes = Json::object();
  changes["amount"] = amount;
  changes["payment_date"] = feeTextJson(feeDateText(paymentDate.date()));
  changes["payment_method"] = textOrNull(paymentMethod.trimmed());
  changes["reference_number"] = feeTrimmedOrNull(referenceNumber);
  changes["notes"] = feeTrimmedOrNull(notes);
  co_await client.from(QStringLiteral("enrollment_payments")).update(changes).eq(QStringLiteral("id"), paymentId).execute();
  const QString feeId = tx::textOf(*payment, "monthly_fee_id");
  if (!feeId.isEmpty()) co_await recalculateMonthlyFee(feeId);
}

QCoro::Task<> FeesRepository::deletePayment(QString paymentId) {
  const QString me = requireTeacher();
  const std::optional<Json> payment =
      co_await client.from(QStringLiteral("enrollment_payments"))
          .select(QStringLiteral("id, monthly_fee_id, monthly_fee:enrollment_monthly_fees(id, ") + kOwnerChain +
                  QLatin1Char(')'))
          .eq(QStringLiteral("id"), paymentId)
          .maybeSingle();
  if (!payment) throw tx::OperationFailure(QStringLiteral("الدفعة غير موجودة."));
  if (feeTeacherId(tx::field(*payment, "monthly_fee")) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية حذف هذه الدفعة."));
  co_await client.from(QStringLiteral("enrollment_payments")).remove().eq(QStringLiteral("id"), paymentId).execute();
  const QString feeId = tx::textOf(*payment, "monthly_fee_id");
  if (!feeId.isEmpty()) co_await recalculateMonthlyFee(feeId);
}

QCoro::Task<> FeesRepository::recalculateMonthlyFee(QString feeId) {
  const std::optional<Json> fee = co_await client.from(QStringLiteral("enrollment_monthly_fees"))
                                      .select(QStringLiteral("id, amount, enrollment_id"))
                                      .eq(QStringLiteral("id"), feeId)
                                      .maybeSingle();
  if (!fee) throw tx::OperationFailure(QStringLiteral("الرسم الشهري غير موجود."));
  const qint64 amount = agorot(feeRowAmount(tx::field(*fee, "amount")));
  const JsonList payments = co_await client.from(QStringLiteral("enrollment_payments"))
                                .select(QStringLiteral("amount"))
                                .eq(QStringLiteral("monthly_fee_id"), feeId)
                                .list();
  qint64 sum = 0;
  for (const Json& payment : payments) sum += agorot(feeRowAmount(tx::field(payment, "amount")));
  qint64 paid = std::min(sum, amount);
  QString status;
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
  changes["paid"] = shekels(paid);
  changes["status"] = feeTextJson(status);
  changes["updated_at"] = feeTextJson(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  co_await client.from(QStringLiteral("enrollment_monthly_fees")).update(changes).eq(QStringLiteral("id"), feeId).execute();
}

QCoro::Task<> FeesRepository::ensureInitialMonthlyFee(QString enrollmentId) {
  const std::optional<Json> enrollment = co_await client.from(QStringLiteral("enrollments"))
                                             .select(QStringLiteral("id, student_id, course_id, status, start_date, fee"))
                                             .eq(QStringLiteral("id"), enrollmentId)
                                             .maybeSingle();
  if (!enrollment) throw tx::OperationFailure(QStringLiteral("لم يتم العثور على الاشتراك لإنشاء الرسم الشهري."));
  if (tx::textOf(*enrollment, "status") != QLatin1String("active")) co_return;
  const double fee = feeRowAmount(tx::field(*enrollment, "fee"));
  if (!(fee > 0)) co_return;
  const QDate start = ValueText::dateOf(tx::toJson(tx::textOf(*enrollment, "start_date"))).value_or(QDate::currentDate());
  const QString feeMonth = feeDateText(QDate(start.year(), start.month(), 1));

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
