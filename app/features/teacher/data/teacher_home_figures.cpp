/*
 * Turns loaded rows into the numbers and the name the teacher home shows, without calling the
 * backend. Both calculateStudentStatistics overloads feed one template through two callbacks: one
 * lends fee row i, the other may supply what remains of it. Inside, monthlyFeeStudentKey decides
 * whose balance a fee joins, and moneyValue makes each amount finite so that one bad value can't
 * spoil a sum.
 */
#include "app/features/teacher/data/teacher_home_figures.h"

#include "app/core/data/course_rows.h"
#include "app/features/teacher/data/teacher_rows.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

using tx::Json;
using tx::JsonList;

namespace teacherhome {

namespace {

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// The value's text trimmed, when present and not empty.
std::optional<QString> presentText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString text = tx::textOf(value).trimmed();
  // Text of spaces only counts as absent, so the key and name chains below go on to their next
  // source.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

double moneyValue(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return finiteOrZero(value.get<double>());
  QString text = tx::textOf(value).trimmed();
  // A comma is taken as a grouping mark wherever it stands: "1,250.50" reads as 1250.5, and "12,5"
  // as 125.
  text.remove(QLatin1Char(','));
  return finiteOrZero(tx::parseDecimal(text).value_or(0.0));
}

QString monthlyFeeStudentKey(const Json& row) {
  const HomeFeeRow fee(row);
  if (auto id = presentText(fee.studentIdValue())) return *id;
  if (fee.enrollmentValue().is_object()) {
    if (auto id = presentText(fee.enrollmentStudentIdValue())) return *id;
    if (fee.enrollmentStudentValue().is_object()) {
      if (auto id = presentText(fee.enrollmentStudentIdOfStudent())) return *id;
      if (fee.enrollmentStudentProfileValue().is_object())
        if (auto id = presentText(fee.enrollmentStudentProfileIdValue())) return *id;
    }
  }
  // The prefixes keep an enrollment or fee id from meeting an equal student id in the same hash.
  if (auto id = presentText(fee.enrollmentIdValue())) return QStringLiteral("enrollment:") + *id;
  if (auto id = presentText(fee.idValue())) return QStringLiteral("fee:") + *id;
  return {};
}

namespace {

// The figures over the enrollments and `count` fees, fee i read as `feeAt(i)` with what remains of
// it as `remainingAt(i)` (none: the row's own remaining, else amount less paid).
template <typename FeeAt, typename RemainingAt>
StudentStatistics statisticsOf(const JsonList& students, qsizetype count, FeeAt feeAt, RemainingAt remainingAt) {
  StudentStatistics s;
  QSet<QString> distinct;
  for (const Json& row : students)
    if (auto id = presentText(EnrollmentRow(row).studentIdValue())) distinct.insert(*id);
  s.students = int(distinct.size());

  QHash<QString, double> owed;
  QStringList order;
  for (qsizetype at = 0; at < count; ++at) {
    const Json& row = feeAt(at);
    const HomeFeeRow fee(row);
    const double amount = moneyValue(fee.amountValue());
    const double paid = moneyValue(fee.paidValue());
    // The callback's figure wins, then the row's own remaining, then the difference: amount 300
    // and paid 100 leave 200.
    const std::optional<double> known = remainingAt(at);
    const double remaining = known ? *known : fee.hasRemaining() ? moneyValue(fee.remainingValue()) : amount - paid;
    const QString key = monthlyFeeStudentKey(row);
    if (!key.isEmpty()) {
      // The test must run before the += below, because operator[] inserts the key with 0.
      if (!owed.contains(key)) order << key;
      owed[key] += remaining;
    }
    // The totals stand outside the key test, so a fee that names nobody still counts as money.
    s.totalFees += amount;
    s.totalPaid += paid;
    s.remaining += remaining;
  }
  for (const QString& key : order) {
    // With 200 left for one month and -250 for another, the sum is -50 and the student counts as
    // paid. These two counts cover the keys found in fees, so a student without a fee row is in
    // neither.
    if (owed.value(key) > 0) ++s.unpaidStudents;
    else ++s.paidStudents;
  }
  return s;
}

}  // namespace

StudentStatistics calculateStudentStatistics(const JsonList& students, const JsonList& monthlyFees) {
  // The spelled-out return type lends each row by reference; a deduced one would copy it.
  return statisticsOf(
      students, monthlyFees.size(), [&](qsizetype at) -> const Json& { return monthlyFees.at(at); },
      [](qsizetype) { return std::optional<double>(); });
}

StudentStatistics calculateStudentStatistics(const JsonList& students, const HeldRows<FeeRow>& monthlyFees) {
  return statisticsOf(
      students, monthlyFees.size(), [&](qsizetype at) -> const Json& { return monthlyFees.replyRows().at(at); },
      [&](qsizetype at) { return std::optional<double>(monthlyFees.at(at).remaining()); });
}

QString displayName(const QString& profileName, const Json& row) {
  if (!profileName.trimmed().isEmpty()) return profileName.trimmed();
  const AuthUserRow user(row);
  const Json& metadata = user.metadataValue();
  for (const char* key : AuthUserRow::kMetadataNames)
    if (auto text = presentText(tx::field(metadata, key))) return *text;
  const QString email = user.email();
  if (!email.isEmpty()) {
    static const QRegularExpression separators(QStringLiteral("[._-]+"));
    // A local part such as first.last_99 becomes "first last 99". One made of separators alone
    // trims to nothing and leaves the default name.
    const QString local = email.section(QLatin1Char('@'), 0, 0).replace(separators, QStringLiteral(" ")).trimmed();
    if (!local.isEmpty()) return local;
  }
  return QStringLiteral("المعلم");
}

StorageFigures storageFigures(const Json& summary) {
  StorageFigures f;
  const StorageSummaryRow storage(summary);
  f.quota = finiteOrZero(tx::doubleOr(storage.quotaBytesValue(), 0));
  f.used = finiteOrZero(tx::doubleOr(storage.usedBytesValue(), 0));
  // Without a positive quota the division and the clamp bounds would not hold, so ratio and
  // remaining stay 0. With quota 100 and used 120 the ratio is 1 and remaining 0, while used keeps
  // its 120.
  if (f.quota > 0) {
    f.ratio = std::clamp(f.used / f.quota, 0.0, 1.0);
    f.remaining = std::clamp(f.quota - f.used, 0.0, f.quota);
  }
  return f;
}

}  // namespace teacherhome
