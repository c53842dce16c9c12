#include "app/features/teacher_reports/data/report_rows.h"

#include "app/core/format/value_text.h"

#include <cmath>

using tx::Json;
using tx::JsonList;
using tx::textOf;

namespace reportrows {

namespace {

const JsonList& reportList(const Report& report, const QString& key) {
  static const JsonList none;
  const auto it = report.constFind(key);
  return it == report.constEnd() ? none : it.value();
}

bool reportHas(const Json& row, std::string_view key) { return !tx::field(row, key).is_null(); }

// The lower-cased line a search looks in.
QString reportHaystack(const Json& row, std::initializer_list<std::string_view> keys) {
  QStringList parts;
  for (std::string_view key : keys) parts << textOf(row, key);
  return parts.join(QLatin1Char(' ')).toLower();
}

QString reportNeedle(const Filter& filter) { return filter.search.trimmed().toLower(); }

}  // namespace

const QList<Section>& sections() {
  static const QList<Section> all = {
      {QStringLiteral("enrollments"), QStringLiteral("قائمة الطلاب وتواريخ التسجيل")},
      {QStringLiteral("attendance"), QStringLiteral("الحضور والغياب")},
      {QStringLiteral("attempts"), QStringLiteral("درجات الاختبارات")},
      {QStringLiteral("assignments"), QStringLiteral("الواجبات والطلاب الذين سلّموا أو لم يسلّموا")},
      {QStringLiteral("fees"), QStringLiteral("جدول الرسوم الشهرية والمستحقات")},
      {QStringLiteral("payments"), QStringLiteral("تفاصيل الدفعات والإيصالات")},
  };
  return all;
}

std::optional<QDateTime> rowDate(const Json& row) {
  for (std::string_view key :
       {"attendance_date", "submitted_at", "created_at", "payment_date", "fee_month", "start_date"})
    if (reportHas(row, key)) return ValueText::instantOf(tx::field(row, key));
  return std::nullopt;
}

bool inRange(const std::optional<QDateTime>& date, const Filter& filter) {
  if (!date) return true;
  if (filter.from && *date < QDateTime(*filter.from, QTime(0, 0))) return false;
  if (filter.to && *date > QDateTime(*filter.to, QTime(23, 59, 59))) return false;
  return true;
}

JsonList rowsOf(const Report& report, const QString& dataset, const Filter& filter) {
  const QString needle = reportNeedle(filter);
  const bool byExam = dataset == QLatin1String("attempts") && filter.examId != QLatin1String("all");
  JsonList out;
  for (const Json& row : reportList(report, dataset)) {
    if (!inRange(rowDate(row), filter)) continue;
    if (byExam && textOf(row, "exam_id") != filter.examId) continue;
    if (!needle.isEmpty() &&
        !reportHaystack(row, {"student_name", "student_number", "title", "exam_title", "assignment_title", "status"})
             .contains(needle))
      continue;
    out << row;
  }
  return out;
}

JsonList assignmentStatusRows(const Report& report, const Filter& filter) {
  JsonList active;
  for (const Json& enrollment : reportList(report, QStringLiteral("enrollments")))
    if (textOf(enrollment, "status") == QLatin1String("active")) active << enrollment;
  const JsonList& submissions = reportList(report, QStringLiteral("submissions"));
  const QString needle = reportNeedle(filter);
  // A value as it is, or an empty text where there is none.
  const auto valueOr = [](const Json& row, std::string_view key) -> Json {
    const Json& value = tx::field(row, key);
    return value.is_null() ? Json("") : value;
  };
  JsonList out;
  for (const Json& assignment : reportList(report, QStringLiteral("assignments"))) {
    const QString assignmentId = textOf(assignment, "id");
    for (const Json& enrollment : active) {
      const QString studentId = textOf(enrollment, "student_id");
      const Json* submission = nullptr;
      for (const Json& candidate : submissions)
        if (textOf(candidate, "assignment_id") == assignmentId && textOf(candidate, "student_id") == studentId) {
          submission = &candidate;
          break;
        }
      Json row = Json::object();
      row["assignment_title"] = valueOr(assignment, "title");
      row["student_name"] = valueOr(enrollment, "student_name");
      row["student_number"] = valueOr(enrollment, "student_number");
      row["submission_status"] = submission ? "سلّم" : "لم يسلّم";
      row["submitted_at"] = submission ? valueOr(*submission, "submitted_at") : Json("");
      row["score"] = submission ? valueOr(*submission, "score") : Json("");
      row["max_score"] = valueOr(assignment, "max_score");
      row["created_at"] = valueOr(assignment, "created_at");
      const bool submittedDated = reportHas(row, "submitted_at") && !textOf(row, "submitted_at").isEmpty();
      const std::optional<QDateTime> date =
          ValueText::instantOf(submittedDated ? row["submitted_at"] : row["created_at"]);
      if (!inRange(date, filter)) continue;
      if (!needle.isEmpty() &&
          !reportHaystack(row, {"student_name", "student_number", "assignment_title"}).contains(needle))
        continue;
      out << std::move(row);
    }
  }
  return out;
}

JsonList sectionRows(const Report& report, const QString& section, const Filter& filter) {
  if (section == QLatin1String("assignments")) return assignmentStatusRows(report, filter);
  if (section == QLatin1String("fees")) return rowsOf(report, QStringLiteral("monthly_fees"), filter);
  return rowsOf(report, section, filter);
}

double feeSum(const Report& report, const char* column) {
  double sum = 0;
  for (const Json& fee : reportList(report, QStringLiteral("monthly_fees")))
    sum += ValueText::finiteDecimalOf(tx::field(fee, column)).value_or(0);
  return sum;
}

QString moneyText(const Json& value) { return moneyText(ValueText::finiteDecimalOf(value).value_or(0)); }

QString moneyText(double value) { return ValueText::moneyText(value); }

QString dateText(const Json& value) {
  const std::optional<QDateTime> instant = ValueText::instantOf(value);
  if (!instant) return QStringLiteral("—");
  return instant->toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

QList<Figure> figures(const Report& report) {
  const auto count = [&report](const QString& dataset) { return QString::number(reportList(report, dataset).size()); };
  const auto countWhere = [&report](const QString& dataset, const char* status) {
    qsizetype n = 0;
    for (const Json& row : reportList(report, dataset)) n += textOf(row, "status") == QLatin1String(status) ? 1 : 0;
    return QString::number(n);
  };
  return {
      {QStringLiteral("activeStudentsFigure"), QStringLiteral("الطلاب النشطون"),
       countWhere(QStringLiteral("enrollments"), "active")},
      {QStringLiteral("attendanceRecordsFigure"), QStringLiteral("سجلات الحضور"), count(QStringLiteral("attendance"))},
      {QStringLiteral("examAttemptsFigure"), QStringLiteral("محاولات الاختبارات"), count(QStringLiteral("attempts"))},
      {QStringLiteral("assignmentsFigure"), QStringLiteral("الواجبات"), count(QStringLiteral("assignments"))},
      {QStringLiteral("presentFigure"), QStringLiteral("الحضور المسجل"),
       countWhere(QStringLiteral("attendance"), "present")},
      {QStringLiteral("feesTotalFigure"), QStringLiteral("إجمالي الرسوم الشهرية"), moneyText(feeSum(report, "amount"))},
      {QStringLiteral("paidTotalFigure"), QStringLiteral("إجمالي المدفوع"), moneyText(feeSum(report, "paid"))},
      {QStringLiteral("paymentsFigure"), QStringLiteral("الدفعات المسجلة"), count(QStringLiteral("payments"))},
  };
}

QString dayText(const QDate& day) { return dateText(tx::Json(tx::toStd(day.toString(Qt::ISODate)))); }

HeldRows<ChoiceRow> examsOf(const Report& report) { return HeldRows<ChoiceRow>(report.value(QStringLiteral("exams"))); }

}  // namespace reportrows
