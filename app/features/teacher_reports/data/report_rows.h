#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The rows of one course's report as the teacher narrows them for export: a date range, an exam
// and a search text, and the six sections that can be exported. The summary figures always count
// the whole report. The rules here are pure, so the page and both exports read the same rows.
namespace reportrows {

// Lists by dataset key, as TeacherReportsRepository::loadCourseReport gives them.
using Report = QMap<QString, tx::JsonList>;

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
std::optional<QDateTime> rowDate(const tx::Json& row);
// A row without a date always passes; a dated one must lie within the local days of the range.
bool inRange(const std::optional<QDateTime>& date, const Filter& filter);

// The filtered rows of one dataset, in the report's order (the exam filter acts on attempts only).
tx::JsonList rowsOf(const Report& report, const QString& dataset, const Filter& filter);
// One row per assignment and active enrollment: assignment_title, student_name, student_number,
// submission_status ("سلّم" or "لم يسلّم"), submitted_at, score, max_score and created_at; dated
// by its submission, else by the assignment. The exam filter does not apply.
tx::JsonList assignmentStatusRows(const Report& report, const Filter& filter);
// The rows of a section ("fees" takes the monthly fees, "assignments" the status rows above).
tx::JsonList sectionRows(const Report& report, const QString& section, const Filter& filter);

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
