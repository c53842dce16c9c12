#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

// The rows of one course's report as the teacher narrows them for export: a date range, an exam
// and a search text, and the six sections that can be exported. The summary figures always count
// the whole report. The rules here are pure, so the page and both exports read the same rows.
namespace reportrows {

// What the report reads for a row beside it, from the course's other rows: its student's name,
// number, grade and school, the title of an attempt's exam or of a submission's assignment, a
// payment's fee month; for an assignment how many handed it in and how many active students did
// not; for an assignment's line of one student (assignmentStatusRows), that student's hand-in.
// Each is set only for the rows that join it.
struct Joined {
  std::optional<QString> studentName{};
  std::optional<QString> studentNumber{};
  std::optional<QString> studentGrade{};
  std::optional<QString> schoolName{};
  std::optional<QString> examTitle{};
  std::optional<QString> assignmentTitle{};
  std::optional<QString> feeMonth{};
  std::optional<qint64> submitted{};
  std::optional<qint64> notSubmitted{};
  // The line of a student for an assignment: whether and what they handed in (none when not).
  bool studentLine = false;
  std::shared_ptr<const tx::Json> submission{};
  bool operator==(const Joined&) const = default;
};

// A row of the report: a row as read, with what was joined beside it.
class ReportRow : public ComputedBeside<RowWith<IdColumn, TitleColumn, StatusColumn>, Joined> {
 public:
  using ComputedBeside::ComputedBeside;
  // A value by the name the report's tables and filters give it: what was joined for the row
  // (student_name, student_number, student_grade, school_name, exam_title, assignment_title,
  // fee_month; submission_status, submitted_at and score of a student's line), else the row's own.
  tx::Json cell(std::string_view key) const;
  QString cellText(std::string_view key) const { return tx::textOf(cell(key)); }
  // For an assignment: how many handed it in, and how many active students did not.
  std::optional<qint64> submittedCount() const { return computed().submitted; }
  std::optional<qint64> notSubmittedCount() const { return computed().notSubmitted; }
};

// Lists by dataset key, as TeacherReportsRepository::loadCourseReport gives them.
using Report = QMap<QString, HeldRows<ReportRow>>;

struct Filter {
  std::optional<QDate> from{};
  std::optional<QDate> to{};
  // "all", or the text of an exam's id.
  QString examId = QStringLiteral("all");
  QString search{};
};

// The sections, in their fixed order: enrollments, attendance, attempts, assignments, fees,
// payments; each with the label of its tick box.
struct Section {
  QString key{};
  QString label{};
};
const QList<Section>& sections();

// A row's date: the first present one of attendance_date, submitted_at, created_at,
// payment_date, fee_month, start_date, read as an ISO date (local midnight) or date-time; none
// when that one cannot be read.
std::optional<QDateTime> rowDate(const ReportRow& row);
// A row without a date always passes; a dated one must lie within the local days of the range.
bool inRange(const std::optional<QDateTime>& date, const Filter& filter);

// The filtered rows of one dataset, in the report's order (the exam filter acts on attempts only).
HeldRows<ReportRow> rowsOf(const Report& report, const QString& dataset, const Filter& filter);
// One line per assignment and active enrollment, the assignment's row with beside it the student's
// name and number and their hand-in: assignment_title, student_name, student_number,
// submission_status ("سلّم" or "لم يسلّم"), submitted_at, score, max_score and created_at; dated
// by its submission, else by the assignment. The exam filter does not apply.
HeldRows<ReportRow> assignmentStatusRows(const Report& report, const Filter& filter);
// The rows of a section ("fees" takes the monthly fees, "assignments" the status rows above).
HeldRows<ReportRow> sectionRows(const Report& report, const QString& section, const Filter& filter);

// The sum of one column over the monthly fees; a missing or unreadable value counts 0.
double feeSum(const Report& report, const char* column);
// A decimal with exactly two decimals and no currency sign (0 when unreadable).
QString moneyText(const tx::Json& value);
QString moneyText(double value);
// "2026/03/05" in local time; "—" when the value cannot be read.
QString dateText(const tx::Json& value);
// The same for a calendar day.
QString dayText(const QDate& day);

// The eight summary figures, in their order: object name, label and figure.
struct Figure {
  QString name{};
  QString label{};
  QString value{};
};
QList<Figure> figures(const Report& report);

// A course of the teacher or an exam of its report, as the drop-downs list them.
class ChoiceRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
};
// The report's exams, in its order.
HeldRows<ChoiceRow> examsOf(const Report& report);

}  // namespace reportrows
