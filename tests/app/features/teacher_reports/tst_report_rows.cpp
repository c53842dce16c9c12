// The rules the reports page and both exports share: the date range over a row's date, the exam
// and search filters, the assignment status rows, the fee sums and the texts of dates and money.

#include "app/features/teacher_reports/data/report_rows.h"

#include <QTest>
#include <ctime>

using reportrows::Filter;
using reportrows::Report;
using reportrows::ReportRow;
using tx::Json;
using tx::JsonList;

namespace {

// Rows as a report holds them; the test's rows carry the joined values as their own.
HeldRows<ReportRow> listOf(const char* json) {
  JsonList out;
  for (const Json& row : tx::parseJson(QByteArray(json))) out << row;
  return HeldRows<ReportRow>(std::move(out));
}

// One text per row in row order, so a single comparison checks which rows came, how many and in
// what order. A row without a value under the key still adds an empty text.
QStringList valuesOf(const HeldRows<ReportRow>& rows, const char* key) {
  QStringList out;
  for (const ReportRow row : rows) out << row.cellText(key);
  return out;
}

// s1 and s2 are active, s3 cancelled. as1 got two submissions from s1 (the first in the report's
// order counts) and one from s3; as2 none.
Report assignmentReport() {
  Report report;
  // The cancelled s3 stands between the active students, so leaving it out must not disturb the
  // order of s1 and s2.
  report["enrollments"] = listOf(R"([
    {"student_id": "s1", "student_name": "Sara", "student_number": "101", "status": "active"},
    {"student_id": "s3", "student_name": "Lina", "student_number": "103", "status": "cancelled"},
    {"student_id": "s2", "student_name": "Omar", "student_number": "102", "status": "active"}])");
  // The assignments date from January and February and the submissions from March, so a month's
  // range shows which of the two dates a status row was given.
  report["assignments"] = listOf(R"([
    {"id": "as1", "title": "HW1", "max_score": 10, "created_at": "2024-01-05T10:00:00Z"},
    {"id": "as2", "title": "HW2", "max_score": 20, "created_at": "2024-02-05T10:00:00Z"}])");
  report["submissions"] = listOf(R"([
    {"assignment_id": "as1", "student_id": "s1", "submitted_at": "2024-03-02T10:00:00Z", "score": 9},
    {"assignment_id": "as1", "student_id": "s1", "submitted_at": "2024-03-01T10:00:00Z", "score": 4},
    {"assignment_id": "as1", "student_id": "s3", "submitted_at": "2024-03-03T10:00:00Z", "score": 7}])");
  return report;
}

}  // namespace

// The slots build their own reports and filters; the one thing they share is the process's time
// zone, set before the first of them runs.
class TstReportRows : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the other slots. Jerusalem is two hours ahead of UTC on the
  // early March days used here, and the expected local days depend on it. tzset makes the C
  // library read the changed TZ; without the fixed zone, rows near midnight would pass or fail by
  // the machine's own setting.
  void initTestCase() {
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
  }

  // A row's date is its first present key; the range holds whole local days.
  void dateRange_data() {
    // An invalid QDate() in from or to stands for an end left open.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("kept");
    const QDate day(2024, 3, 5);
    // Both ends belong to the range, so from and to on the same day still hold that whole day.
    QTest::addRow("local midnight, range of one day") << R"({"attendance_date": "2024-03-05"})" << day << day << true;
    // 21:59:59Z is 23:59:59 in Jerusalem; a second later is the next local day.
    QTest::addRow("last second of the day") << R"({"created_at": "2024-03-05T21:59:59Z"})" << day << day << true;
    QTest::addRow("first second of the next day") << R"({"created_at": "2024-03-05T22:00:00Z"})" << day << day << false;
    // 22:30Z on 4 March is 00:30 on 5 March in Jerusalem. Taking the UTC day would drop the row.
    QTest::addRow("late UTC of the day before is that day locally")
        << R"({"created_at": "2024-03-04T22:30:00Z"})" << day << day << true;
    QTest::addRow("before the from date") << R"({"payment_date": "2024-03-04"})" << day << QDate() << false;
    // If created_at were read first, the row would be dated 2020 and fall out of the range.
    QTest::addRow("attendance_date comes before created_at")
        << R"({"attendance_date": "2024-03-05", "created_at": "2020-01-01T00:00:00Z"})" << day << day << true;
    // A null date leaves the row undated, and undated rows pass the range rather than vanish from
    // the report.
    QTest::addRow("unsubmitted attempt: submitted_at null, no other date")
        << R"({"submitted_at": null, "exam_id": "x1"})" << day << day << true;
    QTest::addRow("unreadable date passes") << R"({"created_at": "soon"})" << day << day << true;
    // 1 March lies before the from date of 1 April and after the to date of 1 February. The ends
    // are not swapped; swapping them would let the row through.
    QTest::addRow("reversed range lets no dated row through")
        << R"({"fee_month": "2024-03-01"})" << QDate(2024, 4, 1) << QDate(2024, 2, 1) << false;
    QTest::addRow("no range") << R"({"start_date": "1999-01-01"})" << QDate() << QDate() << true;
  }
  void dateRange() {
    QFETCH(QString, row);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, kept);
    Filter filter;
    // An end is copied into the filter only when it is valid, so an open end stays as a fresh
    // Filter has it.
    if (from.isValid()) filter.from = from;
    if (to.isValid()) filter.to = to;
    const Json json = tx::parseJson(row.toUtf8());
    QCOMPARE(reportrows::inRange(reportrows::rowDate(ReportRow(json)), filter), kept);
  }

  // The exam filter keeps the chosen exam's attempts and touches no other dataset; the search
  // looks in names, numbers, titles and statuses, lower-cased.
  void examAndSearchFilters_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("ids");
    QTest::addRow("all exams") << "attempts"
                               << "all"
                               << "" << QStringList{"t1", "t2", "t3"};
    QTest::addRow("one exam") << "attempts"
                              << "x1"
                              << "" << QStringList{"t1", "t3"};
    // Attendance rows carry no exam_id, so an exam filter applied to them would remove both.
    QTest::addRow("exam filter leaves attendance") << "attendance"
                                                   << "x1"
                                                   << "" << QStringList{"a1", "a2"};
    // The search text is trimmed and lower-cased, and so is matched against "Final" regardless of
    // case.
    QTest::addRow("search by exam title, any case") << "attempts"
                                                    << "all"
                                                    << "  FINAL " << QStringList{"t2"};
    QTest::addRow("search by number") << "attendance"
                                      << "all"
                                      << "102" << QStringList{"a2"};
    QTest::addRow("search by status") << "attendance"
                                      << "all"
                                      << "absent" << QStringList{"a2"};
    // Both filters must hold: x1 leaves t1 and t3, and of these omar leaves t3.
    QTest::addRow("search and exam together") << "attempts"
                                              << "x1"
                                              << "omar" << QStringList{"t3"};
    // The report built below has no payments entry; asking for it gives an empty list, not a
    // failure.
    QTest::addRow("missing dataset") << "payments"
                                     << "all"
                                     << "" << QStringList{};
  }
  void examAndSearchFilters() {
    QFETCH(QString, dataset);
    QFETCH(QString, exam);
    QFETCH(QString, search);
    QFETCH(QStringList, ids);
    Report report;
    report["attempts"] = listOf(R"([
      {"id": "t1", "exam_id": "x1", "exam_title": "Midterm", "student_name": "Sara", "student_number": "101"},
      {"id": "t2", "exam_id": "x2", "exam_title": "Final", "student_name": "Sara", "student_number": "101"},
      {"id": "t3", "exam_id": "x1", "exam_title": "Midterm", "student_name": "Omar", "student_number": "102"}])");
    report["attendance"] = listOf(R"([
      {"id": "a1", "student_name": "Sara", "student_number": "101", "status": "present"},
      {"id": "a2", "student_name": "Omar", "student_number": "102", "status": "absent"}])");
    Filter filter;
    // The value "all" means no choice of exam; any other text is compared with the rows' exam_id.
    filter.examId = exam;
    filter.search = search;
    QCOMPARE(valuesOf(reportrows::rowsOf(report, dataset, filter), "id"), ids);
  }

  void assignmentStatusRows() {
    // Two assignments times two active students give four rows. The report is a temporary that is
    // gone after this statement, so the rows read below must keep their data alive themselves.
    const HeldRows<ReportRow> rows = reportrows::assignmentStatusRows(assignmentReport(), Filter{});
    // Per assignment, per active enrollment, in the report's order; the cancelled s3 gets none.
    QCOMPARE(valuesOf(rows, "assignment_title"), (QStringList{"HW1", "HW1", "HW2", "HW2"}));
    QCOMPARE(valuesOf(rows, "student_name"), (QStringList{"Sara", "Omar", "Sara", "Omar"}));
    // The texts mean "handed in" and "not handed in". Sara's HW1 is the one pair of assignment and
    // active student with a submission.
    QCOMPARE(valuesOf(rows, "submission_status"), (QStringList{"سلّم", "لم يسلّم", "لم يسلّم", "لم يسلّم"}));
    // 9 is the score of Sara's first listed submission, not the 4 of her second. Rows without a
    // submission have empty cells, so no score cannot be mistaken for a score of 0.
    QCOMPARE(valuesOf(rows, "score"), (QStringList{"9", "", "", ""}));
    QCOMPARE(valuesOf(rows, "submitted_at"), (QStringList{"2024-03-02T10:00:00Z", "", "", ""}));
    // The maximum score and the creation date come from the assignment, so they are filled whether
    // or not anything was handed in.
    QCOMPARE(valuesOf(rows, "max_score"), (QStringList{"10", "10", "20", "20"}));
    QCOMPARE(valuesOf(rows, "created_at"), (QStringList{"2024-01-05T10:00:00Z", "2024-01-05T10:00:00Z",
                                                        "2024-02-05T10:00:00Z", "2024-02-05T10:00:00Z"}));
  }

  // A row is dated by its submission, else by its assignment; the search looks in names, numbers
  // and assignment titles only; the exam filter does not apply.
  void assignmentStatusFilters_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("rows");  // title/student
    // Sara's HW1 is dated 2 March by its submission; the other three rows keep their January and
    // February dates and fall outside.
    QTest::addRow("March: the one submission")
        << QDate(2024, 3, 1) << QDate(2024, 3, 31) << "" << QStringList{"HW1/Sara"};
    // Sara's HW1 stays out although the assignment is from 5 January, because her submission's
    // date replaces it.
    QTest::addRow("January: HW1 not handed in, dated by the assignment")
        << QDate(2024, 1, 1) << QDate(2024, 1, 31) << "" << QStringList{"HW1/Omar"};
    QTest::addRow("search by number") << QDate() << QDate() << "102" << QStringList{"HW1/Omar", "HW2/Omar"};
    QTest::addRow("search by title") << QDate() << QDate() << "hw2" << QStringList{"HW2/Sara", "HW2/Omar"};
    // This word is contained in both status texts, so a search that looked at the status would
    // return all four rows instead of none.
    QTest::addRow("status is not searched") << QDate() << QDate() << "سلّم" << QStringList{};
  }
  void assignmentStatusFilters() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, search);
    QFETCH(QStringList, rows);
    Filter filter;
    if (from.isValid()) filter.from = from;
    if (to.isValid()) filter.to = to;
    filter.search = search;
    // Set for each table row: the assignments have no exam_id, so if this filter applied, every
    // expected list would come out empty.
    filter.examId = QStringLiteral("x1");
    QStringList got;
    for (const ReportRow row : reportrows::assignmentStatusRows(assignmentReport(), filter))
      got << row.cellText("assignment_title") + "/" + row.cellText("student_name");
    QCOMPARE(got, rows);
  }

  // The figures count the whole report; amounts that cannot be read count 0.
  void figuresOfTheWholeReport() {
    Report report;
    report["enrollments"] = listOf(R"([{"status": "active"}, {"status": "cancelled"}, {"status": "active"}])");
    report["attendance"] = listOf(R"([{"status": "present"}, {"status": "absent"}, {"status": "present"}])");
    report["attempts"] = listOf(R"([{}, {}])");
    report["assignments"] = listOf(R"([{}])");
    // Amounts add up to 100 + 0 + 0.25 = 100.25, with the text "100" read as a number and "abc" as
    // 0. Paid is 12.5, since the null and the absent value add nothing.
    report["monthly_fees"] =
        listOf(R"([{"amount": "100", "paid": 12.5}, {"amount": "abc", "paid": null}, {"amount": 0.25}])");
    report["payments"] = listOf(R"([{}, {}, {}, {}])");
    QStringList values, labels;
    for (const reportrows::Figure& figure : reportrows::figures(report)) {
      values << figure.value;
      labels << figure.label;
    }
    // The order is part of the check, as values and labels are paired by position. Two of three
    // enrollments are active and two of three attendance records present, while attempts,
    // assignments and payments are plain row counts.
    QCOMPARE(values, (QStringList{"2", "3", "2", "1", "2", "100.25", "12.50", "4"}));
    QCOMPARE(labels, (QStringList{"الطلاب النشطون", "سجلات الحضور", "محاولات الاختبارات", "الواجبات", "الحضور المسجل",
                                  "إجمالي الرسوم الشهرية", "إجمالي المدفوع", "الدفعات المسجلة"}));
    // feeSum takes the field to add up by name, and works on a report that holds nothing but the
    // fees.
    QCOMPARE(reportrows::moneyText(reportrows::feeSum(
                 Report{{"monthly_fees", listOf(R"([{"amount": "100"}, {"amount": "abc"}])")}}, "amount")),
             QString("100.00"));
  }

  // The same value goes through both functions, so each row also shows what a text of the wrong
  // kind becomes: a dash as a date, 0.00 as money.
  void texts_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("money");
    QTest::addRow("date only") << R"("2024-03-05")"
                               << "2024/03/05"
                               << "0.00";
    // 22:30Z is 00:30 the next day in Jerusalem, so the date shown is the 6th.
    QTest::addRow("instant, local day") << R"("2024-03-05T22:30:00Z")"
                                        << "2024/03/06"
                                        << "0.00";
    QTest::addRow("number") << "12.5"
                            << "—"
                            << "12.50";
    // Digits in a string count as money but are not taken for a date.
    QTest::addRow("numeric text") << R"("7")"
                                  << "—"
                                  << "7.00";
    QTest::addRow("missing") << "null"
                             << "—"
                             << "0.00";
  }
  void texts() {
    QFETCH(QString, value);
    QFETCH(QString, date);
    QFETCH(QString, money);
    const Json json = tx::parseJson(value.toUtf8());
    QCOMPARE(reportrows::dateText(json), date);
    QCOMPARE(reportrows::moneyText(json), money);
  }
};

QTEST_MAIN(TstReportRows)
#include "tst_report_rows.moc"
