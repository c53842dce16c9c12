/*
 * Turns the JSON of fee and payment rows into amounts, dates and labels, and boils each fee down
 * to a light entry that is filtered, sorted and summed without reading JSON again. An entry is
 * made in one go from a held row that has its student beside it, or in two steps: first from the
 * fee alone, then given its student's texts once the students are read. The row classes keep no
 * parsing of their own but pass their fields to the same free functions, so a fee reads alike on
 * the page and in its exports. What remains of a fee is worked out in whole agorot, not by
 * subtracting fractions.
 */
#include "app/features/fees/data/fee_rows.h"

#include "app/core/format/value_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cmath>

namespace feerows {

using tx::Json;

double numberOf(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) {
    const double number = value.get<double>();
    // A single infinity or not-a-number would spoil every total it is added to, so both count as 0
    // here and in the text branch below.
    return std::isfinite(number) ? number : 0;
  }
  const std::optional<double> parsed = tx::parseDecimal(tx::textOf(value));
  return parsed && std::isfinite(*parsed) ? *parsed : 0;
}

double amountOf(const Json& row) { return numberOf(tx::field(row, "amount")); }
double paidOf(const Json& row) { return numberOf(tx::field(row, "paid")); }

QString studentNameOf(const FeeStudent& student) {
  return student.name.isEmpty() ? QStringLiteral("طالب") : student.name;
}

QString courseTitleOf(const Json& row) {
  // The places are tried in order and a blank text counts as missing: a course_title of "  "
  // beside a course titled "Algebra" gives "Algebra".
  for (const Json* title : {&tx::field(row, "course_title"), &tx::field(tx::field(row, "course"), "title"),
                            &tx::field(tx::field(tx::field(row, "enrollment"), "course"), "title")}) {
    const QString text = tx::textOf(*title).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString courseName(const Json& row) {
  const QString title = courseTitleOf(row);
  return title.isEmpty() ? QStringLiteral("مقرر غير محدد") : title;
}

QString monthKey(const Json& row) {
  const Json& month = tx::field(row, "fee_month");
  if (month.is_null()) return {};
  // "2024-03-01" becomes "2024-03". With the year first and the month in two digits, comparing
  // keys as text is comparing them in time, which the month sort and monthOptions depend on.
  return tx::textOf(month).left(7);
}

namespace {
// The label of a known value; "-" when absent, any other text as it is.
QString feeLabelOf(const Json& value, std::initializer_list<std::pair<QLatin1StringView, QString>> labels) {
  // Only null gives the dash. An empty text matches no label and comes back empty.
  if (value.is_null()) return QStringLiteral("-");
  const QString text = tx::textOf(value);
  // The match is exact, case included, so "Paid" would be shown as it stands and not by its label.
  for (const auto& [known, label] : labels)
    if (text == known) return label;
  return text;
}
}  // namespace

QString statusText(const Json& status) {
  return feeLabelOf(status, {{QLatin1StringView("paid"), QStringLiteral("مدفوع")},
                             {QLatin1StringView("partial"), QStringLiteral("مدفوع جزئيًا")},
                             {QLatin1StringView("unpaid"), QStringLiteral("غير مدفوع")},
                             {QLatin1StringView("waived"), QStringLiteral("معفى")}});
}

QString statusTextOf(const QString& status) { return statusText(tx::toJson(status)); }

QString formatMonth(const Json& value) {
  if (value.is_null()) return QStringLiteral("-");
  const QString text = tx::textOf(value);
  // A month without its leading zero, such as "2024-3", has six characters and is returned
  // untouched.
  if (text.size() < 7) return text;
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() < 2) return text;
  static const QStringList names = {QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),
                                    QStringLiteral("أبريل"),  QStringLiteral("مايو"),   QStringLiteral("يونيو"),
                                    QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),  QStringLiteral("سبتمبر"),
                                    QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
  const std::optional<qint64> month = tx::parseInteger(parts.at(1));
  // "2024-03-01" splits into "2024", "03" and "01"; month 3 takes the name at index 2 and the day
  // is ignored. A month of 13, or one that is no number, leaves the text as it came.
  if (!month || *month < 1 || *month > 12) return text;
  return names.at(int(*month - 1)) + QLatin1Char(' ') + parts.at(0);
}

QString monthTextOf(const QString& monthKey) { return formatMonth(tx::toJson(monthKey)); }

QString formatDate(const Json& value) {
  if (value.is_null()) return QStringLiteral("-");
  const std::optional<QDate> day = ValueText::dateOf(value);
  // An unreadable date still shows its own text here, whereas parsePaymentDate gives no day for
  // it.
  if (!day) return tx::textOf(value);
  return day->toString(QStringLiteral("yyyy-MM-dd"));
}

QString paymentMethodText(const Json& value) {
  return feeLabelOf(value, {{QLatin1StringView("cash"), QStringLiteral("نقدًا")},
                            {QLatin1StringView("bank_transfer"), QStringLiteral("تحويل بنكي")},
                            {QLatin1StringView("electronic"), QStringLiteral("دفع إلكتروني")},
                            {QLatin1StringView("other"), QStringLiteral("أخرى")}});
}

std::optional<QDate> parsePaymentDate(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return ValueText::dateOf(value);
}

namespace {

QString feeRowTrimmed(const Json& value) { return tx::textOf(value).trimmed(); }

// What an entry reads of the fee itself; the course's title and what remains are read where the
// row holds them.
FeeEntry feeEntryOf(const Json& row, const QString& courseTitle, double remaining) {
  // The student's name and all three search texts stay empty here, the course's included; entryOf
  // or nameEntries must fill them before the entry is searched or sorted by student.
  FeeEntry e;
  // The same words as courseName() gives. The course filter compares this text exactly, so fees
  // without a course can be picked as a group; change both places together.
  e.courseName = courseTitle.isEmpty() ? QStringLiteral("مقرر غير محدد") : courseTitle;
  e.monthKey = monthKey(row);
  const Json& status = tx::field(row, "status");
  // The stored status is what the filter and the counts compare, while the label serves the status
  // sort.
  e.status = tx::textOf(status);
  e.statusLabel = statusText(status);
  e.amount = amountOf(row);
  e.paid = paidOf(row);
  e.remaining = remaining;
  return e;
}

// The one text equal to `text` among those seen so far.
QString feeSharedText(QSet<QString>& seen, const QString& text) {
  // QString copies share their characters, so handing back the text seen first lets the caller
  // drop its own equal copy.
  const auto found = seen.constFind(text);
  if (found != seen.constEnd()) return *found;
  seen.insert(text);
  return text;
}

}  // namespace

// No real fee or payment comes near this many agorot; sums and differences of a few held amounts
// stay far from the 64-bit limit instead of wrapping round.
constexpr qint64 kFeeMostAgorot = 9'000'000'000'000;

qint64 agorotOf(double amount) {
  // Not-a-number must go first: it fails the comparison below and would come out as the negative
  // limit.
  if (std::isnan(amount)) return 0;
  const double hundredths = amount * 100.0;
  // The range is checked before rounding because llround has no defined result for a value that
  // does not fit. Infinities stop here too, keeping their sign.
  if (!(std::fabs(hundredths) < double(kFeeMostAgorot))) return amount > 0 ? kFeeMostAgorot : -kFeeMostAgorot;
  return std::llround(hundredths);
}

// Held amounts are far below 2^53, so the conversion to double is exact and only the division
// rounds.
double shekelsOf(qint64 agorot) { return static_cast<double>(agorot) / 100.0; }

// Unlike numberOf, this lets a non-finite number through; owedOf passes the result to agorotOf,
// which brings it into range.
double storedAmount(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  return tx::parseDecimal(tx::textOf(value)).value_or(0);
}

double owedOf(const Json& row) {
  // Each side is rounded to agorot before the subtraction: 100 and 99.7 become 10000 and 9970,
  // leaving 30, which is 0.3. An overpaid fee comes out negative: 100 less 120 gives -20.
  return shekelsOf(agorotOf(storedAmount(tx::field(row, "amount"))) - agorotOf(storedAmount(tx::field(row, "paid"))));
}

FeeStudents feeStudentsOf(const tx::JsonList& studentRows, const tx::JsonList& profileRows) {
  FeeStudents students;
  students.reserve(studentRows.size());
  for (const Json& row : studentRows) {
    // Indexing adds an empty student for a new id, so a student without a profile has no name, and
    // a profile without a student row still gives one.
    FeeStudent& student = students[tx::textOf(row, "id")];
    student.number = feeRowTrimmed(tx::field(row, "student_number"));
    student.grade = feeRowTrimmed(tx::field(row, "grade"));
  }
  for (const Json& row : profileRows) students[tx::textOf(row, "id")].name = feeRowTrimmed(tx::field(row, "full_name"));
  return students;
}

QString studentIdOf(const Json& row) { return tx::textOf(tx::field(row, "enrollment"), "student_id"); }

// An unknown id gives an empty student and adds nothing to the hash.
FeeStudent feeStudentOf(const Json& row, const FeeStudents& students) { return students.value(studentIdOf(row)); }

// Complete by itself, since the row already has its student beside it; nameEntries is not needed
// afterwards. Texts are not shared between entries made this way.
FeeEntry entryOf(const FeeRow& row) {
  const Json& fee = row.json();
  FeeEntry e = feeEntryOf(fee, courseTitleOf(fee), owedOf(fee));
  e.studentName = row.studentName();
  e.searchName = e.studentName.toLower();
  e.searchNumber = row.studentNumber().toLower();
  e.searchCourse = e.courseName.toLower();
  return e;
}

FeeEntry ownEntryOf(const Json& row) { return feeEntryOf(row, courseTitleOf(row), owedOf(row)); }

void nameEntries(std::vector<FeeEntry>& entries, const std::vector<QString>& studentIds, const FeeStudents& students) {
  // Each student's texts are made once and shared by all of their fees.
  QHash<QString, FeeEntry> named;
  // Lower-case course names by course name, so that a thousand fees over five courses are lowered
  // five times.
  QHash<QString, QString> lowered;
  QSet<QString> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    FeeEntry& e = entries[i];
    // An entry past the end of the ids is looked up under the empty id, so a short list is never
    // read out of bounds.
    const QString id = i < studentIds.size() ? studentIds[i] : QString();
    // The iterator is used only within this turn of the loop, as a later insert into the hash may
    // invalidate it.
    auto student = named.constFind(id);
    if (student == named.constEnd()) {
      const FeeStudent known = students.value(id);
      FeeEntry texts;
      // Must stay the same fallback as studentNameOf, or a fee would be searched and sorted under
      // another name than its row shows.
      texts.studentName = known.name.isEmpty() ? QStringLiteral("طالب") : known.name;
      texts.searchName = texts.studentName.toLower();
      texts.searchNumber = known.number.toLower();
      student = named.insert(id, texts);
    }
    e.studentName = student->studentName;
    e.searchName = student->searchName;
    e.searchNumber = student->searchNumber;
    e.courseName = feeSharedText(seen, e.courseName);
    e.monthKey = feeSharedText(seen, e.monthKey);
    e.status = feeSharedText(seen, e.status);
    auto course = lowered.constFind(e.courseName);
    if (course == lowered.constEnd()) course = lowered.insert(e.courseName, e.courseName.toLower());
    e.searchCourse = *course;
  }
}

QList<int> shownIndexes(const std::vector<FeeEntry>& entries, const FeeFilter& filter,
                        const std::function<bool()>& stopped) {
  // Lowered once here to match the entries' lower-case search texts; a query of blanks only
  // becomes empty and filters nothing.
  const QString query = filter.query.trimmed().toLower();
  const bool anyStatus = filter.status == QLatin1String("all");
  const bool anyCourse = filter.course == QLatin1String("all");
  const bool anyMonth = filter.month == QLatin1String("all");
  QList<int> kept;
  kept.reserve(qsizetype(entries.size()));
  for (int i = 0; i < int(entries.size()); ++i) {
    // Asked at the first entry and then every 4096, which keeps the cost of the call small. An
    // early return hands back a partial, unsorted list.
    if (i % 4096 == 0 && stopped && stopped()) return kept;
    const FeeEntry& e = entries[size_t(i)];
    if (!anyStatus && e.status != filter.status) continue;
    if (!anyCourse && e.courseName != filter.course) continue;
    if (!anyMonth && e.monthKey != filter.month) continue;
    // One match anywhere in the name, number or course is enough: "12" finds student number
    // "2012".
    if (!query.isEmpty() && !e.searchName.contains(query) && !e.searchNumber.contains(query) &&
        !e.searchCourse.contains(query))
      continue;
    kept << i;
  }
  // Asked once more because the sort below cannot be interrupted.
  if (stopped && stopped()) return kept;
  const auto at = [&entries](int i) -> const FeeEntry& { return entries[size_t(i)]; };
  const QString& sort = filter.sort;
  // The indexes arrive in ascending order and the sorts are stable, so ties keep the order of the
  // entries. Remaining, paid and month run from high to low, status label and student name from
  // low to high; an unknown sort falls to the student name. The amounts compared must never be
  // not-a-number, which would break the ordering; owedOf and numberOf see to that.
  if (sort == QLatin1String("remaining"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).remaining > at(b).remaining; });
  else if (sort == QLatin1String("paid"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).paid > at(b).paid; });
  else if (sort == QLatin1String("month"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(b).monthKey < at(a).monthKey; });
  else if (sort == QLatin1String("status"))
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).statusLabel < at(b).statusLabel; });
  else std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return at(a).studentName < at(b).studentName; });
  return kept;
}

// Testing the amount first avoids dividing by zero. An overpaid fee stays at 1 and a negative
// payment at 0.
double paymentRatio(double amount, double paid) { return amount > 0 ? std::clamp(paid / amount, 0.0, 1.0) : 0.0; }

FeeFigures figuresOf(const std::vector<FeeEntry>& entries) {
  FeeFigures f;
  for (const FeeEntry& e : entries) {
    f.amount += e.amount;
    f.paid += e.paid;
    f.remaining += e.remaining;
    // A waived fee, or one with an unknown status, adds to the sums but to none of the counts, so
    // the counts may come to less than the number of entries.
    if (e.status == QLatin1String("paid")) ++f.paidCount;
    else if (e.status == QLatin1String("partial")) ++f.partialCount;
    else if (e.status == QLatin1String("unpaid")) ++f.unpaidCount;
  }
  // Taken from the totals, not as a mean of the fees' own ratios: 100 paid of 100 and 100 paid of
  // 300 give 200 / 400, or 50 percent.
  f.rate = f.amount > 0 ? std::clamp(f.paid / f.amount * 100.0, 0.0, 100.0) : 0.0;
  return f;
}

QStringList monthOptions(const std::vector<FeeEntry>& entries) {
  QSet<QString> seen;
  for (const FeeEntry& e : entries)
    if (!e.monthKey.isEmpty()) seen.insert(e.monthKey);
  QStringList months(seen.begin(), seen.end());
  // A set has no order of its own, so the keys are sorted here, the later first: "2024-03" stands
  // before "2023-12".
  std::sort(months.begin(), months.end(), [](const QString& a, const QString& b) { return b < a; });
  return months;
}

QStringList courseOptions(const std::vector<FeeEntry>& entries) {
  QSet<QString> seen;
  // No test for empty names is needed as in monthOptions, because feeEntryOf gives a fee without a
  // course its placeholder.
  for (const FeeEntry& e : entries) seen.insert(e.courseName);
  QStringList courses(seen.begin(), seen.end());
  std::sort(courses.begin(), courses.end());
  return courses;
}

}  // namespace feerows

// ---- the fee and payment rows ----------------------------------------------------------------------

using tx::Json;

QString FeeRow::id() const { return text("id"); }
// computed() is the student held beside the row, so the name, number and grade do not come from
// the fee's own JSON.
QString FeeRow::studentName() const { return feerows::studentNameOf(computed()); }
QString FeeRow::studentNumber() const { return computed().number; }
QString FeeRow::studentGrade() const { return computed().grade; }
QString FeeRow::courseName() const { return feerows::courseName(json()); }
QString FeeRow::courseTitle() const { return feerows::courseTitleOf(json()); }
QString FeeRow::monthText() const { return feerows::formatMonth(value("fee_month")); }
double FeeRow::amount() const { return feerows::amountOf(json()); }
double FeeRow::paid() const { return feerows::paidOf(json()); }
double FeeRow::remaining() const { return feerows::owedOf(json()); }
double FeeRow::paymentRatio() const { return feerows::paymentRatio(amount(), paid()); }
QString FeeRow::status() const { return text("status"); }
QString FeeRow::statusText() const { return feerows::statusText(value("status")); }

QString FeePaymentRow::id() const { return text("id"); }
double FeePaymentRow::amount() const { return feerows::numberOf(value("amount")); }
std::optional<QDate> FeePaymentRow::paymentDay() const { return feerows::parsePaymentDate(value("payment_date")); }
QString FeePaymentRow::dateText() const { return feerows::formatDate(value("payment_date")); }
std::optional<QString> FeePaymentRow::method() const {
  // A method stored as an empty text is still returned, as an empty text, and so stays distinct
  // from no method.
  if (!holds("payment_method")) return std::nullopt;
  return text("payment_method");
}
QString FeePaymentRow::methodText() const { return feerows::paymentMethodText(value("payment_method")); }
QString FeePaymentRow::receiptNumber() const { return text("receipt_number"); }
bool FeePaymentRow::hasReceiptNumber() const { return holds("receipt_number"); }
QString FeePaymentRow::referenceNumber() const { return text("reference_number"); }
QString FeePaymentRow::notes() const { return text("notes"); }

namespace {

// On screen an amount carries its currency sign; the statement's table leaves it to the totals
// and the spreadsheet holds the number.
TableColumn feeMoneyColumn(QString key, QString header, double (FeeRow::*read)() const) {
  // The getter comes as a member pointer and is captured by value, so one function serves the
  // amount, paid and remaining columns, and all three outputs of a column read the same figure.
  return {.key = std::move(key),
          .header = std::move(header),
          .value = [read](const RowView& row) { return ValueText::shekelText((viewOfRow<FeeRow>(row).*read)()); },
          .stretch = 0.09,
          .pdfValue = [read](const RowView& row) { return ValueText::moneyText((viewOfRow<FeeRow>(row).*read)()); },
          .sheetValue = [read](const RowView& row) -> SheetCell { return (viewOfRow<FeeRow>(row).*read)(); }};
}

}  // namespace

const ColumnList& feeColumns() {
  using O = TableOutput;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The exports pick their columns from this list by `outputs`, and a header or value set
  // for one output takes the place of the screen's there.
  static const ColumnList columns = {
      {.key = QStringLiteral("student"),
       .header = QStringLiteral("الطالب"),
       .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).studentName(); },
       .stretch = 0.16,
       .sheetHeader = QStringLiteral("اسم الطالب")},
      {.key = QStringLiteral("number"),
       .header = QStringLiteral("رقم الطالب"),
       .value =
           [](const RowView& row) {
             // The screen says in words that the number is missing, while the spreadsheet cell
             // below gets the number as it is, empty included.
             const QString number = viewOfRow<FeeRow>(row).studentNumber();
             return number.isEmpty() ? QStringLiteral("غير مسجل") : number;
           },
       .stretch = 0.08,
       .outputs = O::Screen | O::Sheet,
       .sheetValue = [](const RowView& row) -> SheetCell { return viewOfRow<FeeRow>(row).studentNumber(); }},
      {.key = QStringLiteral("grade"),
       .header = QStringLiteral("الصف"),
       .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).studentGrade(); },
       .stretch = 0.06,
       .outputs = O::Screen | O::Sheet},
      {.key = QStringLiteral("course"),
       .header = QStringLiteral("المقرر"),
       .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).courseName(); },
       .stretch = 0.12},
      {.key = QStringLiteral("month"),
       .header = QStringLiteral("الاستحقاق"),
       .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).monthText(); },
       .stretch = 0.1,
       .pdfHeader = QStringLiteral("الشهر"),
       .sheetHeader = QStringLiteral("الشهر")},
      feeMoneyColumn(QStringLiteral("amount"), QStringLiteral("الرسوم"), &FeeRow::amount),
      feeMoneyColumn(QStringLiteral("paid"), QStringLiteral("المدفوع"), &FeeRow::paid),
      feeMoneyColumn(QStringLiteral("remaining"), QStringLiteral("المتبقي"), &FeeRow::remaining),
      {.key = QStringLiteral("ratio"),
       .header = QStringLiteral("نسبة السداد"),
       .value =
           [](const RowView& row) { return QString::number(viewOfRow<FeeRow>(row).paymentRatio() * 100, 'f', 1) + QLatin1Char('%'); },
       .stretch = 0.1,
       .outputs = O::Screen},
      {.key = QStringLiteral("status"),
       .header = QStringLiteral("الحالة"),
       .value = [](const RowView& row) { return viewOfRow<FeeRow>(row).statusText(); },
       .stretch = 0.14,
       .sheetHeader = QStringLiteral("حالة الدفع")},
  };
  return columns;
}
