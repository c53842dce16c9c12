// How the fees page reads a fee row and a payment row: number readings, fallbacks for missing
// names and courses, month keys and texts, status and payment method labels, dates, figures and
// the export file name.

#include "app/core/format/value_text.h"
#include "app/features/fees/data/fee_exports.h"
#include "app/features/fees/data/fee_rows.h"

#include <QTest>

using feerows::courseName;
using feerows::entryOf;
using feerows::FeeEntry;
using feerows::FeeFigures;
using feerows::FeeStudents;
using feerows::feeStudentOf;
using feerows::feeStudentsOf;
using feerows::figuresOf;
using feerows::formatDate;
using feerows::formatMonth;
using feerows::monthKey;
using feerows::nameEntries;
using feerows::numberOf;
using feerows::ownEntryOf;
using feerows::parsePaymentDate;
using feerows::paymentMethodText;
using feerows::paymentRatio;
using feerows::statusText;
using feerows::studentIdOf;
using tx::Json;

// Feeds JSON literals straight to the reading functions and compares what comes back, with no
// page, backend or sign-in involved. Where a slot has a twin ending in _data, Qt Test runs the
// twin first and then the slot once per row, fetching columns by name, so a renamed column has to
// change in both. One test reads the same fee along two paths, as a row with its student and as an
// entry named afterwards, and requires equal values.
class TstFeeRows : public QObject {
  Q_OBJECT

 private slots:
  // The value column is JSON source that the test parses, so a text value carries its own escaped
  // quotes, while 12.5 is a JSON number and null plays the absent field.
  void numbers_data() {
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<double>("number");
    QTest::addRow("number") << "12.5" << 12.5;
    QTest::addRow("text") << "\" 40.25 \"" << 40.25;
    QTest::addRow("absent") << "null" << 0.0;
    QTest::addRow("unreadable") << "\"n/a\"" << 0.0;
    QTest::addRow("not finite") << "\"NaN\"" << 0.0;
  }
  void numbers() {
    QFETCH(QString, value);
    QFETCH(double, number);
    // QCOMPARE gives doubles a relative slack of about twelve digits, so the three rows expecting
    // 0.0 pass only on an exact zero.
    QCOMPARE(numberOf(Json::parse(value.toStdString())), number);
  }

  // One row goes through four readers. The month's key and its text are separate results:
  // 2024-03-01 has the key 2024-03, its first seven characters, and a text with the month's name.
  void texts_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("monthKey");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("status");
    QTest::addRow("full row")
        << R"({"course_title": " Algebra ", "fee_month": "2024-03-01", "status": "partial"})"
        << "Algebra"
        << "2024-03"
        << "مارس 2024"
        << "مدفوع جزئيًا";
    // An absent month gives an empty key but a dash as text, so code that looks for a missing
    // month by its key must test for the empty string.
    QTest::addRow("missing everything") << "{}"
                                        << "مقرر غير محدد"
                                        << ""
                                        << "-"
                                        << "-";
    // Both titles hold only blanks, which counts as missing, so the reading goes on past them to
    // the fallback name.
    QTest::addRow("blank course, waived")
        << R"({"course_title": " ", "course": {"title": "  "}, "fee_month": "2024-12-01", "status": "waived"})"
        << "مقرر غير محدد"
        << "2024-12"
        << "ديسمبر 2024"
        << "معفى";
    QTest::addRow("the enrollment's course, unpaid")
        << R"({"enrollment": {"course": {"title": " Physics "}}, "fee_month": "2024-01-01", "status": "unpaid"})"
        << "Physics"
        << "2024-01"
        << "يناير 2024"
        << "غير مدفوع";
    // With six characters this is one short of a full key, so it is used whole and not padded to
    // 2024-03.
    QTest::addRow("short month is its own key and text") << R"({"fee_month": "2024-3", "status": "paid"})"
                                                         << "مقرر غير محدد"
                                                         << "2024-3"
                                                         << "2024-3"
                                                         << "مدفوع";
    // The key is cut by length alone, which gives 2024-13. The text needs a month name, and with
    // no thirteenth month it falls back to what is stored.
    QTest::addRow("month 13 stays as written") << R"({"fee_month": "2024-13-01", "status": "unpaid"})"
                                               << "مقرر غير محدد"
                                               << "2024-13"
                                               << "2024-13-01"
                                               << "غير مدفوع";
    QTest::addRow("no hyphen") << R"({"fee_month": "March 2024", "status": "late"})"
                               << "مقرر غير محدد"
                               << "March 2"
                               << "March 2024"
                               << "late";
  }
  void texts() {
    QFETCH(QString, row);
    const Json r = Json::parse(row.toStdString());
    QTEST(courseName(r), "course");
    QTEST(monthKey(r), "monthKey");
    QTEST(formatMonth(tx::field(r, "fee_month")), "month");
    QTEST(statusText(tx::field(r, "status")), "status");
  }

  void datesAndMethods() {
    QCOMPARE(formatDate(Json("2024-03-05")), QStringLiteral("2024-03-05"));
    // As written: no zone change of a late evening UTC stamp.
    QCOMPARE(formatDate(Json("2024-03-05T23:30:00Z")), QStringLiteral("2024-03-05"));
    // A date that cannot be read keeps its stored text and only a null shows as a dash, while
    // parsePaymentDate gives no date for both.
    QCOMPARE(formatDate(Json("soon")), QStringLiteral("soon"));
    QCOMPARE(formatDate(Json()), QStringLiteral("-"));
    QCOMPARE(parsePaymentDate(Json("2024-04-03")), std::optional<QDate>(QDate(2024, 4, 3)));
    QCOMPARE(parsePaymentDate(Json("never")), std::nullopt);
    QCOMPARE(parsePaymentDate(Json()), std::nullopt);
    const QStringList methods{paymentMethodText(Json("cash")),
                              paymentMethodText(Json("bank_transfer")),
                              paymentMethodText(Json("electronic")),
                              paymentMethodText(Json("other")),
                              paymentMethodText(Json()),
                              paymentMethodText(Json("wire"))};
    QCOMPARE(methods, QStringList({"نقدًا", "تحويل بنكي", "دفع إلكتروني", "أخرى", "-", "wire"}));
    QCOMPARE(ValueText::moneyText(1500), QStringLiteral("1500.00"));
    QCOMPARE(ValueText::moneyText(0.3), QStringLiteral("0.30"));
  }

  void figuresCountOnlyTheThreeKnownStatuses() {
    const tx::JsonList rows = {Json::parse(R"({"amount": 100, "paid": 100, "remaining": 0, "status": "paid"})"),
                               Json::parse(R"({"amount": 100, "paid": 40, "remaining": 60, "status": "partial"})"),
                               Json::parse(R"({"amount": 50, "paid": 0, "remaining": 50, "status": "unpaid"})"),
                               Json::parse(R"({"amount": 50, "paid": 0, "remaining": 50, "status": "waived"})"),
                               Json::parse(R"({"amount": "20", "paid": 0, "remaining": 20, "status": "late"})")};
    std::vector<FeeEntry> entries;
    for (const Json& row : rows) entries.push_back(ownEntryOf(row));
    const FeeFigures f = figuresOf(entries);
    // The amounts are 100 + 100 + 50 + 50 + 20, the last one read from text. With 140 paid the
    // rate is 140 / 320 = 43.75 percent, shown as 43.8. The waived and the late fee add to the
    // sums but to none of the counts.
    QCOMPARE(f.amount, 320.0);
    QCOMPARE(f.paid, 140.0);
    QCOMPARE(f.remaining, 180.0);
    QCOMPARE(QString::number(f.rate, 'f', 1), QStringLiteral("43.8"));
    QCOMPARE((QList<int>{f.paidCount, f.partialCount, f.unpaidCount}), (QList<int>{1, 1, 1}));
    // Nothing owed: a rate of 0, not a division by zero; an overpaid fee holds the ratio at 1.
    QCOMPARE(figuresOf({ownEntryOf(Json::parse(R"({"amount": 0, "paid": 0})"))}).rate, 0.0);
    // The amount comes first and the paid sum second: 10 paid of nothing gives 0, and 150 paid of
    // 100 is held at 1 instead of 1.5.
    QCOMPARE(paymentRatio(0, 10), 0.0);
    QCOMPARE(paymentRatio(100, 150), 1.0);
  }

  // A fee as read is read with the student looked up beside it, the row left as it came; what
  // filtering reads of it, read while it is decoded and named later, is what it reads of the fee
  // with its student.
  void feesAsReadAndTheirStudents_data() {
    QTest::addColumn<QString>("fee");            // JSON, as the fees read gives it
    QTest::addColumn<QStringList>("completed");  // student name, number, grade, course title
    QTest::addColumn<double>("remaining");
    QTest::addRow("known student") << R"({"amount": 100, "paid": 99.7, "status": "partial", "fee_month": "2024-04-01",
        "enrollment": {"student_id": "s1", "course": {"title": " Algebra "}}})"
                                   << QStringList{"Sara", "AB-12", "10", "Algebra"} << 0.3;
    // The JSON carries no remaining figure, so it is worked out: the text 80 less a null read as 0
    // leaves 80.
    QTest::addRow("no profile, number only") << R"({"amount": "80", "paid": null, "status": "unpaid",
        "enrollment": {"student_id": "s2", "course": {"title": null}}})"
                                             << QStringList{"", "2002", "", ""} << 80.0;
    // Student s9 is in neither list, so name, number and grade stay empty. Paying 60 of 50 leaves
    // -10: the remainder may go below zero.
    QTest::addRow("unknown student") << R"({"amount": 50, "paid": 60, "status": "paid",
        "enrollment": {"student_id": "s9", "course": {"title": "Physics"}}})"
                                     << QStringList{"", "", "", "Physics"} << -10.0;
    QTest::addRow("no enrollment") << R"({"amount": 1e300, "paid": 0})" << QStringList{"", "", "", ""}
                                   << 90'000'000'000.0;
  }
  void feesAsReadAndTheirStudents() {
    QFETCH(QString, fee);
    QFETCH(QStringList, completed);
    QFETCH(double, remaining);
    const tx::JsonList students = {Json::parse(R"({"id": "s1", "student_number": " AB-12 ", "grade": 10})"),
                                   Json::parse(R"({"id": "s2", "student_number": 2002, "grade": null})")};
    const tx::JsonList profiles = {Json::parse(R"({"id": "s1", "full_name": " Sara "})"),
                                   Json::parse(R"({"id": "s3", "full_name": "Omar"})")};
    // The lists are joined by id and neither has to be complete: s2 has no profile, and s3 has a
    // profile but no student row.
    const FeeStudents known = feeStudentsOf(students, profiles);
    const Json read = Json::parse(fee.toStdString());
    const FeeRow row(read, feeStudentOf(read, known));
    QCOMPARE((QStringList{row.computed().name, row.studentNumber(), row.studentGrade(), row.courseTitle()}), completed);
    QCOMPARE(row.studentName(), completed[0].isEmpty() ? QStringLiteral("طالب") : completed[0]);
    QCOMPARE(row.remaining(), remaining);
    QVERIFY(row.json() == read);

    // The second path reads the fee alone and brings the student in afterwards, through a list of
    // ids that runs parallel to the entries.
    std::vector<FeeEntry> named{ownEntryOf(read)};
    nameEntries(named, {studentIdOf(read)}, known);
    const FeeEntry& e = named.front();
    const FeeEntry whole = entryOf(row);
    QCOMPARE((QStringList{e.studentName, e.courseName, e.monthKey, e.status, e.statusLabel, e.searchName,
                          e.searchNumber, e.searchCourse}),
             (QStringList{whole.studentName, whole.courseName, whole.monthKey, whole.status, whole.statusLabel,
                          whole.searchName, whole.searchNumber, whole.searchCourse}));
    QCOMPARE((QList<double>{e.amount, e.paid, e.remaining}),
             (QList<double>{whole.amount, whole.paid, whole.remaining}));
  }

  // A hundred fees of one student and course hold one text of each, not a hundred.
  void namedEntriesShareTheirTexts() {
    const Json read = Json::parse(R"({"fee_month": "2024-04-01", "status": "paid",
        "enrollment": {"student_id": "s1", "course": {"title": "Algebra"}}})");
    std::vector<FeeEntry> entries(100);
    // Reading the row anew for each entry matters: copies of one result would share their texts
    // through QString's implicit sharing and prove nothing.
    for (FeeEntry& e : entries) e = ownEntryOf(read);
    nameEntries(entries, std::vector<QString>(100, QStringLiteral("s1")), {{"s1", {"Sara", "7", "10"}}});
    for (const FeeEntry& e : entries) {
      // These compare addresses, not characters. Equal constData pointers mean one shared buffer,
      // whereas separate strings could hold equal text.
      QCOMPARE(e.courseName.constData(), entries.front().courseName.constData());
      QCOMPARE(e.monthKey.constData(), entries.front().monthKey.constData());
      QCOMPARE(e.searchName.constData(), entries.front().searchName.constData());
    }
    // Search texts are held in lower case, so Sara is stored as sara.
    QCOMPARE(entries.back().searchName, QStringLiteral("sara"));
  }

  void exportFileNames() {
    QCOMPARE(feeexports::fileName(QDate(2024, 3, 5), QStringLiteral("pdf")),
             QStringLiteral("Talvorix_Financial_20240305.pdf"));
    QCOMPARE(feeexports::fileName(QDate(2024, 3, 5), QStringLiteral("xlsx")),
             QStringLiteral("Talvorix_Financial_20240305.xlsx"));
    // The year is written without padding, so the year 987 gives three digits, while month and day
    // keep two, as 0305 above shows.
    QCOMPARE(feeexports::fileName(QDate(987, 12, 31), QStringLiteral("pdf")),
             QStringLiteral("Talvorix_Financial_9871231.pdf"));
  }
};

// The class is defined in a .cpp file, so its meta-object code comes from the .moc included below;
// without that the program does not link.
QTEST_MAIN(TstFeeRows)
#include "tst_fee_rows.moc"
