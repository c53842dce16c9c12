/*
 * Narrows a loaded course report to the rows, figures and texts that the page and exports show.
 * sectionRows sends a section to rowsOf, which filters one dataset, or for assignments to
 * assignmentStatusRows, which builds new lines from assignments, active enrollments and
 * submissions. Both paths test dates with inRange and look up dates and search texts through
 * ReportRow::cell, so the filters see joined values as well as stored ones. The figures take no
 * filter and read the datasets whole.
 */
#include "app/features/teacher_reports/data/report_rows.h"

#include "app/core/format/value_text.h"

#include <cmath>

using tx::Json;
using tx::JsonList;

namespace reportrows {

namespace {

// The shared empty list stands in for an absent dataset, so callers can loop or count without a
// check. Otherwise the reference points into the report and holds only while that report lives
// unchanged.
const HeldRows<ReportRow>& reportList(const Report& report, const QString& key) {
  static const HeldRows<ReportRow> none;
  const auto it = report.constFind(key);
  return it == report.constEnd() ? none : it.value();
}

bool reportHas(const ReportRow& row, std::string_view key) { return !row.cell(key).is_null(); }

// The lower-cased line a search looks in.
QString reportHaystack(const ReportRow& row, std::initializer_list<std::string_view> keys) {
  QStringList parts;
  for (std::string_view key : keys) parts << row.cellText(key);
  return parts.join(QLatin1Char(' ')).toLower();
}

// A value as it is, or an empty text where there is none.
Json valueOr(const Json& row, std::string_view key) {
  const Json& value = tx::field(row, key);
  return value.is_null() ? Json("") : value;
}

QString reportNeedle(const Filter& filter) { return filter.search.trimmed().toLower(); }

}  // namespace

Json ReportRow::cell(std::string_view key) const {
  const std::pair<std::string_view, const std::optional<QString>*> joinedTexts[] = {
      {"student_name", &computed().studentName},   {"student_number", &computed().studentNumber},
      {"student_grade", &computed().studentGrade}, {"school_name", &computed().schoolName},
      {"exam_title", &computed().examTitle},       {"assignment_title", &computed().assignmentTitle},
      {"fee_month", &computed().feeMonth}};
  // A joined text wins over the row's own field as soon as it is set, even when it is empty. One
  // that was not set falls through to the row.
  for (const auto& [name, joined] : joinedTexts)
    if (name == key && joined->has_value()) return Json(tx::toStd(**joined));
  // A student's line keeps the assignment's json as its row, so hand-in fields must come from the
  // submission. The flag is separate because a null submission already means that nothing was
  // handed in.
  if (computed().studentLine) {
    const Json* submission = computed().submission.get();
    if (key == "submission_status") return submission ? "سلّم" : "لم يسلّم";
    // An absent value comes back as empty text, so a null test alone would count it as present.
    if (key == "submitted_at" || key == "score") return submission ? valueOr(*submission, key) : Json("");
    return valueOr(json(), key);
  }
  return value(key);
}

const QList<Section>& sections() {
  // Built on the first call and kept, so the returned reference stays valid. sectionRows compares
  // these keys, so a renamed key must change there too.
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

std::optional<QDateTime> rowDate(const ReportRow& row) {
  // The order decides when a row holds several dates: a fee with both created_at and fee_month is
  // dated by created_at.
  for (std::string_view key :
       {"attendance_date", "submitted_at", "created_at", "payment_date", "fee_month", "start_date"})
    if (reportHas(row, key)) return ValueText::instantOf(row.cell(key));
  return std::nullopt;
}

bool inRange(const std::optional<QDateTime>& date, const Filter& filter) {
  // A missing bound leaves its side open. With both bounds on 2026-03-05, local times 00:00:00 and
  // 23:59:59 of that day pass and 00:00:00 of the next day does not.
  if (!date) return true;
  if (filter.from && *date < QDateTime(*filter.from, QTime(0, 0))) return false;
  if (filter.to && *date > QDateTime(*filter.to, QTime(23, 59, 59))) return false;
  return true;
}

HeldRows<ReportRow> rowsOf(const Report& report, const QString& dataset, const Filter& filter) {
  const QString needle = reportNeedle(filter);
  const bool byExam = dataset == QLatin1String("attempts") && filter.examId != QLatin1String("all");
  return reportList(report, dataset).filtered([&](const ReportRow& row) {
    if (!inRange(rowDate(row), filter)) return false;
    if (byExam && row.cellText("exam_id") != filter.examId) return false;
    return needle.isEmpty() ||
           reportHaystack(row, {"student_name", "student_number", "title", "exam_title", "assignment_title", "status"})
               .contains(needle);
  });
}

// Pairs assignments with active enrollments, so 2 assignments and 3 active enrollments give at
// most 6 lines. A hand-in from someone without an active enrollment gets no line here.
HeldRows<ReportRow> assignmentStatusRows(const Report& report, const Filter& filter) {
  const HeldRows<ReportRow> active = reportList(report, QStringLiteral("enrollments")).filtered([](const ReportRow& e) {
    return e.status() == QLatin1String("active");
  });
  const HeldRows<ReportRow>& submissions = reportList(report, QStringLiteral("submissions"));
  const QString needle = reportNeedle(filter);
  JsonList rows;
  QList<Joined> lines;
  for (const ReportRow assignment : reportList(report, QStringLiteral("assignments"))) {
    const QString assignmentId = assignment.id();
    for (const ReportRow enrollment : active) {
      const QString studentId = enrollment.cellText("student_id");
      std::shared_ptr<const Json> submission;
      for (const ReportRow candidate : submissions)
        if (candidate.cellText("assignment_id") == assignmentId && candidate.cellText("student_id") == studentId) {
          submission = std::make_shared<const Json>(candidate.json());
          // The first match wins. The repository requests submissions by submitted_at descending,
          // so of two dated hand-ins the later one is shown.
          break;
        }
      Joined line;
      line.assignmentTitle = assignment.title();
      line.studentName = enrollment.cellText("student_name");
      line.studentNumber = enrollment.cellText("student_number");
      line.studentLine = true;
      line.submission = std::move(submission);
      const ReportRow row(assignment.json(), line);
      // Without a hand-in, submitted_at is empty text and not null, so the emptiness test is what
      // leads to created_at. An assignment created on 1 March then falls in a March range, while a
      // hand-in on 2 April moves its line out.
      const bool submittedDated = reportHas(row, "submitted_at") && !row.cellText("submitted_at").isEmpty();
      const std::optional<QDateTime> date =
          ValueText::instantOf(row.cell(submittedDated ? "submitted_at" : "created_at"));
      if (!inRange(date, filter)) continue;
      if (!needle.isEmpty() &&
          !reportHaystack(row, {"student_name", "student_number", "assignment_title"}).contains(needle))
        continue;
      // Both lists grow together, after the last skip, because entry i of lines belongs to entry i
      // of rows.
      rows << assignment.json();
      lines << std::move(line);
    }
  }
  return HeldRows<ReportRow>(std::move(rows), std::move(lines));
}

HeldRows<ReportRow> sectionRows(const Report& report, const QString& section, const Filter& filter) {
  if (section == QLatin1String("assignments")) return assignmentStatusRows(report, filter);
  if (section == QLatin1String("fees")) return rowsOf(report, QStringLiteral("monthly_fees"), filter);
  // The remaining section keys are dataset keys too, so they pass straight through; an unknown key
  // gives no rows.
  return rowsOf(report, section, filter);
}

double feeSum(const Report& report, const char* column) {
  double sum = 0;
  for (const ReportRow fee : reportList(report, QStringLiteral("monthly_fees")))
    sum += ValueText::finiteDecimalOf(fee.cell(column)).value_or(0);
  return sum;
}

QString moneyText(const Json& value) { return moneyText(ValueText::finiteDecimalOf(value).value_or(0)); }

QString moneyText(double value) { return ValueText::moneyText(value); }

QString dateText(const Json& value) {
  const std::optional<QDateTime> instant = ValueText::instantOf(value);
  if (!instant) return QStringLiteral("—");
  // The local day can differ from the stored one: 2026-03-04T22:30Z shows as 2026/03/05 at UTC+3.
  return instant->toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

QList<Figure> figures(const Report& report) {
  const auto count = [&report](const QString& dataset) { return QString::number(reportList(report, dataset).size()); };
  const auto countWhere = [&report](const QString& dataset, const char* status) {
    qsizetype n = 0;
    for (const ReportRow row : reportList(report, dataset)) n += row.status() == QLatin1String(status) ? 1 : 0;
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

// Goes through ISO text so that dateText alone sets the format. A bare date is read as local
// midnight, so the conversion to local time keeps the day.
QString dayText(const QDate& day) { return dateText(tx::Json(tx::toStd(day.toString(Qt::ISODate)))); }

HeldRows<ChoiceRow> examsOf(const Report& report) {
  return HeldRows<ChoiceRow>(report.value(QStringLiteral("exams")).replyRows());
}

}  // namespace reportrows
