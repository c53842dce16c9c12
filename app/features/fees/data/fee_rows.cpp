#include "app/features/fees/data/fee_rows.h"

#include "app/core/format/value_text.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace feerows {

using tx::Json;

double numberOf(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) {
    const double number = value.get<double>();
    return std::isfinite(number) ? number : 0;
  }
  const std::optional<double> parsed = tx::parseDecimal(tx::textOf(value));
  return parsed && std::isfinite(*parsed) ? *parsed : 0;
}

double amountOf(const Json& row) { return numberOf(tx::field(row, "amount")); }
double paidOf(const Json& row) { return numberOf(tx::field(row, "paid")); }
double remainingOf(const Json& row) { return numberOf(tx::field(row, "remaining")); }

QString studentName(const Json& row) {
  const QString name = tx::textOf(row, "student_name").trimmed();
  return name.isEmpty() ? QStringLiteral("طالب") : name;
}

QString courseName(const Json& row) {
  const QString title = tx::textOf(row, "course_title").trimmed();
  return title.isEmpty() ? QStringLiteral("مقرر غير محدد") : title;
}

QString monthKey(const Json& row) {
  const Json& month = tx::field(row, "fee_month");
  if (month.is_null()) return {};
  return tx::textOf(month).left(7);
}

QString statusText(const Json& status) {
  if (status.is_null()) return QStringLiteral("-");
  const QString text = tx::textOf(status);
  if (text == QLatin1String("paid")) return QStringLiteral("مدفوع");
  if (text == QLatin1String("partial")) return QStringLiteral("مدفوع جزئيًا");
  if (text == QLatin1String("unpaid")) return QStringLiteral("غير مدفوع");
  if (text == QLatin1String("waived")) return QStringLiteral("معفى");
  return text;
}

QString formatAmount(double value) { return ValueText::moneyText(value); }

QString formatMonth(const Json& value) {
  if (value.is_null()) return QStringLiteral("-");
  const QString text = tx::textOf(value);
  if (text.size() < 7) return text;
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() < 2) return text;
  static const QStringList names = {
      QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),   QStringLiteral("أبريل"),
      QStringLiteral("مايو"),   QStringLiteral("يونيو"),  QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),
      QStringLiteral("سبتمبر"), QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
  const std::optional<qint64> month = tx::parseInteger(parts.at(1));
  if (!month || *month < 1 || *month > 12) return text;
  return names.at(int(*month - 1)) + QLatin1Char(' ') + parts.at(0);
}

QString formatDate(const Json& value) {
  if (value.is_null()) return QStringLiteral("-");
  const std::optional<QDate> day = ValueText::dateOf(value);
  if (!day) return tx::textOf(value);
  return day->toString(QStringLiteral("yyyy-MM-dd"));
}

QString paymentMethodText(const Json& value) {
  if (value.is_null()) return QStringLiteral("-");
  const QString text = tx::textOf(value);
  if (text == QLatin1String("cash")) return QStringLiteral("نقدًا");
  if (text == QLatin1String("bank_transfer")) return QStringLiteral("تحويل بنكي");
  if (text == QLatin1String("electronic")) return QStringLiteral("دفع إلكتروني");
  if (text == QLatin1String("other")) return QStringLiteral("أخرى");
  return text;
}

std::optional<QDate> parsePaymentDate(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return ValueText::dateOf(value);
}

FeeEntry entryOf(const Json& row) {
  FeeEntry e;
  e.studentName = studentName(row);
  e.courseName = courseName(row);
  e.monthKey = monthKey(row);
  const Json& status = tx::field(row, "status");
  e.status = tx::textOf(status);
  e.statusLabel = statusText(status);
  e.searchName = e.studentName.toLower();
  e.searchNumber = tx::textOf(row, "student_number").toLower();
  e.searchCourse = e.courseName.toLower();
  e.amount = amountOf(row);
  e.paid = paidOf(row);
  e.remaining = remainingOf(row);
  return e;
}

std::vector<FeeEntry> entriesOf(const tx::JsonList& rows) {
  std::vector<FeeEntry> entries;
  entries.reserve(size_t(rows.size()));
  for (const Json& row : rows) entries.push_back(entryOf(row));
  return entries;
}

QList<int> shownIndexes(const std::vector<FeeEntry>& entries, const FeeFilter& filter) {
  const QString query = filter.query.trimmed().toLower();
  const bool anyStatus = filter.status == QLatin1String("all");
  const bool anyCourse = filter.course == QLatin1String("all");
  const bool anyMonth = filter.month == QLatin1String("all");
  QList<int> kept;
  kept.reserve(qsizetype(entries.size()));
  for (int i = 0; i < int(entries.size()); ++i) {
    const FeeEntry& e = entries[size_t(i)];
    if (!anyStatus && e.status != filter.status) continue;
    if (!anyCourse && e.courseName != filter.course) continue;
    if (!anyMonth && e.monthKey != filter.month) continue;
    if (!query.isEmpty() && !e.searchName.contains(query) && !e.searchNumber.contains(query) &&
        !e.searchCourse.contains(query))
      continue;
    kept << i;
  }
  const auto at = [&entries](int i) -> const FeeEntry& { return entries[size_t(i)]; };
  const QString& sort = filter.sort;
  if (sort == QLatin1String("remaining"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).remaining > at(b).remaining; });
  else if (sort == QLatin1String("paid"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).paid > at(b).paid; });
  else if (sort == QLatin1String("month"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(b).monthKey < at(a).monthKey; });
  else if (sort == QLatin1String("status"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).statusLabel < at(b).statusLabel; });
  else
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).studentName < at(b).studentName; });
  return kept;
}

double paymentRatio(double amount, double paid) { return amount > 0 ? std::clamp(paid / amount, 0.0, 1.0) : 0.0; }

FeeFigures figuresOf(const std::vector<FeeEntry>& entries) {
  FeeFigures f;
  for (const FeeEntry& e : entries) {
    f.amount += e.amount;
    f.paid += e.paid;
    f.remaining += e.remaining;
    if (e.status == QLatin1String("paid")) ++f.paidCount;
    else if (e.status == QLatin1String("partial")) ++f.partialCount;
    else if (e.status == QLatin1String("unpaid")) ++f.unpaidCount;
  }
  f.rate = f.amount > 0 ? std::clamp(f.paid / f.amount * 100.0, 0.0, 100.0) : 0.0;
  return f;
}

QStringList monthOptions(const std::vector<FeeEntry>& entries) {
  QSet<QString> seen;
  for (const FeeEntry& e : entries)
    if (!e.monthKey.isEmpty()) seen.insert(e.monthKey);
  QStringList months(seen.begin(), seen.end());
  std::sort(months.begin(), months.end(), [](const QString& a, const QString& b) { return b < a; });
  return months;
}

QStringList courseOptions(const std::vector<FeeEntry>& entries) {
  QSet<QString> seen;
  for (const FeeEntry& e : entries) seen.insert(e.courseName);
  QStringList courses(seen.begin(), seen.end());
  std::sort(courses.begin(), courses.end());
  return courses;
}

}  // namespace feerows
