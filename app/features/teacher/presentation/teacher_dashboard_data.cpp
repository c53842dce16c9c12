#include "app/features/teacher/presentation/teacher_dashboard_data.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/byte_text.h"
#include "app/core/widgets/count_badge.h"
#include "app/features/teacher/data/teacher_rows.h"

#include <QRegularExpression>
#include <QSet>
#include <QHash>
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
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

double moneyValue(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return finiteOrZero(value.get<double>());
  QString text = tx::textOf(value).trimmed();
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
  if (auto id = presentText(fee.enrollmentIdValue())) return QStringLiteral("enrollment:") + *id;
  if (auto id = presentText(fee.idValue())) return QStringLiteral("fee:") + *id;
  return {};
}

StudentStatistics calculateStudentStatistics(const JsonList& students, const JsonList& monthlyFees) {
  StudentStatistics s;
  QSet<QString> distinct;
  for (const Json& row : students)
    if (auto id = presentText(EnrollmentRow(row).studentIdValue())) distinct.insert(*id);
  s.students = int(distinct.size());

  QHash<QString, double> owed;
  QStringList order;
  for (const Json& row : monthlyFees) {
    const HomeFeeRow fee(row);
    const double amount = moneyValue(fee.amountValue());
    const double paid = moneyValue(fee.paidValue());
    const double remaining = fee.hasRemaining() ? moneyValue(fee.remainingValue()) : amount - paid;
    const QString key = monthlyFeeStudentKey(row);
    if (!key.isEmpty()) {
      if (!owed.contains(key)) order << key;
      owed[key] += remaining;
    }
    s.totalFees += amount;
    s.totalPaid += paid;
    s.remaining += remaining;
  }
  for (const QString& key : order) {
    if (owed.value(key) > 0) ++s.unpaidStudents;
    else ++s.paidStudents;
  }
  return s;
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
    const QString local = email.section(QLatin1Char('@'), 0, 0).replace(separators, QStringLiteral(" ")).trimmed();
    if (!local.isEmpty()) return local;
  }
  return QStringLiteral("المعلم");
}

QString badgeText(int count) { return CountBadge::text(count); }

QString formatStorageSize(double bytes) {
  static const ByteText::Units units{
      QStringLiteral("B"), QStringLiteral("KB"), 1, QStringLiteral("MB"), 1, QStringLiteral("GB"), 2};
  return ByteText::sizeText(qint64(std::llround(bytes)), units);
}

QString supportTooltip(int unread) {
  if (unread < 1) return QStringLiteral("الدعم الفني");
  return QStringLiteral("الدعم الفني — ") + QString::number(unread) + QStringLiteral(" رسالة غير مقروءة");
}

GridShape featureGridShape(int width) {
  const int columns = width >= 1000 ? 5 : width >= 600 ? 3 : 2;
  const double ratio = width >= 1000 ? 1.0 : width >= 360 ? 1.2 : 1.05;
  return {columns, ratio};
}

GridShape statisticsGridShape(int width) {
  const int columns = width >= 1000 ? 4 : width >= 360 ? 2 : 1;
  const double ratio = columns == 1 ? 3.8 : columns == 2 ? 2.5 : 3.0;
  return {columns, ratio};
}

StorageFigures storageFigures(const Json& summary) {
  StorageFigures f;
  const StorageSummaryRow storage(summary);
  f.quota = finiteOrZero(tx::doubleOr(storage.quotaBytesValue(), 0));
  f.used = finiteOrZero(tx::doubleOr(storage.usedBytesValue(), 0));
  if (f.quota > 0) {
    f.ratio = std::clamp(f.used / f.quota, 0.0, 1.0);
    f.remaining = std::clamp(f.quota - f.used, 0.0, f.quota);
  }
  return f;
}

StorageLevel compactStorageLevel(double ratio) {
  if (ratio >= 0.9) return StorageLevel::Full;
  if (ratio >= 0.75) return StorageLevel::Warning;
  return StorageLevel::Normal;
}

StorageLevel sheetStorageLevel(double ratio) { return ratio >= 0.9 ? StorageLevel::Full : StorageLevel::Normal; }

QString storagePercentText(double ratio) { return QString::number(ratio * 100.0, 'f', 1) + QStringLiteral("%"); }

}  // namespace teacherhome
