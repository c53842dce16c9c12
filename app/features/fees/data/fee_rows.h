#pragma once

#include "app/core/data/column_list.h"
#include "app/core/data/held_row_texts.h"
#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "platform/json/json.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How the fees page, its payment dialogs and its exports read a monthly fee row (a row of
// getMyMonthlyFees, with its student's texts beside it) and a payment row. Pure functions of the
// rows, so that the page, the exports and the bench read them alike.
namespace feerows {

// An amount: a number as it is, any other present value through its text as a decimal; absent,
// unreadable and non-finite values count as 0.
double numberOf(const tx::Json& value);
double amountOf(const tx::Json& row);
double paidOf(const tx::Json& row);

// The fee's course title: the first present and not blank, trimmed, of the row's course_title, its
// course's title and its enrollment's course's title; "" when none is.
QString courseTitleOf(const tx::Json& row);
// The same, "مقرر غير محدد" when there is none.
QString courseName(const tx::Json& row);
// fee_month cut to year and month ("2024-03"); a shorter text whole; absent gives "".
QString monthKey(const tx::Json& row);
// The status label: "مدفوع", "مدفوع جزئيًا", "غير مدفوع", "معفى", "-" when absent, else the text.
QString statusText(const tx::Json& status);
// The same label for a status held as text (a filter's choice, say).
QString statusTextOf(const QString& status);

// "مارس 2024" for "2024-03-01"; "-" when absent; texts that are not year-month as they are.
QString formatMonth(const tx::Json& value);
// The same for a month key as text (a filter's choice, say).
QString monthTextOf(const QString& monthKey);
// "2024-03-05" for a date or a timestamp, as written (no zone change); "-" when absent; a text
// that does not read as a date as it is.
QString formatDate(const tx::Json& value);
// "نقدًا", "تحويل بنكي", "دفع إلكتروني", "أخرى", "-" when absent, else the text.
QString paymentMethodText(const tx::Json& value);
// The calendar day of a payment date or timestamp; none when absent or unreadable.
std::optional<QDate> parsePaymentDate(const tx::Json& value);

// Money in whole agorot: amounts are kept to two decimals, and comparing or adding binary
// fractions (100 - 99.7 is a little under 0.30) would refuse exact payments. Amounts past ninety
// billion shekels (infinity included) are held there; not-a-number counts as nothing.
qint64 agorotOf(double amount);
double shekelsOf(qint64 agorot);
// An amount as the backend holds it: null 0, a number as it is, anything else through its text as
// a decimal (0 when it does not parse).
double storedAmount(const tx::Json& value);
// What remains of a fee as read: amount less paid, in whole agorot.
double owedOf(const tx::Json& row);

// The student a fee names, as the fees list shows them: texts trimmed, "" when unknown.
struct FeeStudent {
  QString name{};
  QString number{};
  QString grade{};
  bool operator==(const FeeStudent&) const = default;
};
// The name as the fees list shows it: "طالب" when unknown.
QString studentNameOf(const FeeStudent& student);
// The students the fees name, by id: the number and grade from the students read, the name from
// the profiles read (a later row of the same id wins).
using FeeStudents = QHash<QString, FeeStudent>;
FeeStudents feeStudentsOf(const tx::JsonList& studentRows, const tx::JsonList& profileRows);
// The student of a fee as read (its enrollment's student_id).
QString studentIdOf(const tx::Json& row);
// The student a fee as read names, among those read with it (texts empty when unknown).
FeeStudent feeStudentOf(const tx::Json& row, const FeeStudents& students);

// What filtering, sorting and the figures read of a row, read once per load so that typing in
// the search over thousands of rows touches no JSON.
struct FeeEntry {
  QString studentName{};
  QString courseName{};
  QString monthKey{};
  QString status{};  // "" when absent
  QString statusLabel{};
  QString searchName{};    // lower case
  QString searchNumber{};  // lower case
  QString searchCourse{};  // lower case
  double amount = 0;
  double paid = 0;
  double remaining = 0;
};
// The entry of a fee as read, but for its student's texts, which nameEntries gives once the
// students are read.
FeeEntry ownEntryOf(const tx::Json& row);
// Gives each entry its student's texts (studentIds[i] names entries[i]'s student) and lets
// entries with the same course, month or status share one text, so that a hundred thousand
// fees hold a few hundred texts, not a few hundred thousand.
void nameEntries(std::vector<FeeEntry>& entries, const std::vector<QString>& studentIds, const FeeStudents& students);

// The page's filters: "all" lets every row through; sort is student, remaining, paid, month or
// status.
struct FeeFilter {
  QString query{};
  QString status = QStringLiteral("all");
  QString course = QStringLiteral("all");
  QString month = QStringLiteral("all");
  QString sort = QStringLiteral("student");
};
// Indexes of the entries the filter keeps, in its sort order. `stopped`, asked now and then, ends
// the work early (its result is then of no use).
QList<int> shownIndexes(const std::vector<FeeEntry>& entries, const FeeFilter& filter,
                        const std::function<bool()>& stopped = {});

// The figures over every row, whatever the filters.
struct FeeFigures {
  double amount = 0;
  double paid = 0;
  double remaining = 0;
  double rate = 0;  // percent, 0..100
  int paidCount = 0;
  int partialCount = 0;
  int unpaidCount = 0;
};
FeeFigures figuresOf(const std::vector<FeeEntry>& entries);
// paid / amount held to 0..1; 0 when the amount is 0 or less.
double paymentRatio(double amount, double paid);
// Distinct non-empty month keys, newest first; distinct course names, ascending.
QStringList monthOptions(const std::vector<FeeEntry>& entries);
QStringList courseOptions(const std::vector<FeeEntry>& entries);

}  // namespace feerows

// A monthly fee as the page holds it, with the student it names (as read beside it) at its side,
// read by name.
class FeeRow : public ComputedBeside<RowView, feerows::FeeStudent> {
 public:
  using ComputedBeside::ComputedBeside;
  QString id() const;
  // Trimmed, "طالب" when empty.
  QString studentName() const;
  // As read, "" when unknown.
  QString studentNumber() const;
  QString studentGrade() const;
  // Trimmed, "مقرر غير محدد" when absent or empty.
  QString courseName() const;
  // The course's title trimmed, "" when the fee names none.
  QString courseTitle() const;
  // "مارس 2024", "-" when absent.
  QString monthText() const;
  double amount() const;
  double paid() const;
  // Amount less paid, in whole agorot.
  double remaining() const;
  // paid / amount held to 0..1.
  double paymentRatio() const;
  // The status as stored ("" when absent) and as shown.
  QString status() const;
  QString statusText() const;
};

namespace feerows {
// What filtering reads of a fee as the page holds it.
FeeEntry entryOf(const FeeRow& row);
}  // namespace feerows

// A payment of a fee, read by name.
class FeePaymentRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const;
  double amount() const;
  // The calendar day of the payment (date or timestamp, as written); none when absent or unreadable.
  std::optional<QDate> paymentDay() const;
  // "2024-03-05", "-" when absent.
  QString dateText() const;
  // The method as stored, none when the row has no method at all.
  std::optional<QString> method() const;
  // "نقدًا", "تحويل بنكي", ... "-" when absent.
  QString methodText() const;
  QString receiptNumber() const;
  // Whether the payment has a receipt number at all (present and not null).
  bool hasReceiptNumber() const;
  QString referenceNumber() const;
  QString notes() const;
};

// The fees table's columns, for the page, the statement and the spreadsheet: student, number,
// grade, course, month, amount, paid, remaining, ratio (screen only) and status.
const ColumnList& feeColumns();

// The teacher's fees kept as the text the reply came in (many thousands), each row read when it is
// shown, with its student beside it.
using FeeRowTexts = HeldRowTexts<FeeRow>;
