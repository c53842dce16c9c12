// How the fees page reads a fee row and a payment row: number readings, fallbacks for missing
// names and courses, month keys and texts, status and payment method labels, dates, figures and
// the export file name.

#include "app/features/fees/data/fee_exports.h"
#include "app/features/fees/data/fee_rows.h"

#include <QTest>

using tx::Json;
using namespace feerows;

class TstFeeRows : public QObject {
  Q_OBJECT

 private slots:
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
    QCOMPARE(numberOf(Json::parse(value.toStdString())), number);
  }

  void texts_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("monthKey");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("status");
    QTest::addRow("full row") << R"({"student_name": " Sara ", "course_title": "Algebra", "fee_month": "2024-03-01", "status": "partial"})"
                              << "Sara" << "Algebra" << "2024-03" << "مارس 2024" << "مدفوع جزئيًا";
    QTest::addRow("missing everything") << "{}" << "طالب" << "مقرر غير محدد" << "" << "-" << "-";
    QTest::addRow("blank name and course, waived")
        << R"({"student_name": "  ", "course_title": " ", "fee_month": "2024-12-01", "status": "waived"})" << "طالب"
        << "مقرر غير محدد" << "2024-12" << "ديسمبر 2024" << "معفى";
    QTest::addRow("short month is its own key and text") << R"({"fee_month": "2024-3", "status": "paid"})" << "طالب"
                                                         << "مقرر غير محدد" << "2024-3" << "2024-3" << "مدفوع";
    QTest::addRow("month 13 stays as written") << R"({"fee_month": "2024-13-01", "status": "unpaid"})" << "طالب"
                                               << "مقرر غير محدد" << "2024-13" << "2024-13-01" << "غير مدفوع";
    QTest::addRow("no hyphen") << R"({"fee_month": "March 2024", "status": "late"})" << "طالب" << "مقرر غير محدد"
                               << "March 2" << "March 2024" << "late";
  }
  void texts() {
    QFETCH(QString, row);
    const Json r = Json::parse(row.toStdString());
    QTEST(studentName(r), "student");
    QTEST(courseName(r), "course");
    QTEST(monthKey(r), "monthKey");
    QTEST(formatMonth(tx::field(r, "fee_month")), "month");
    QTEST(statusText(tx::field(r, "status")), "status");
  }

  void datesAndMethods() {
    QCOMPARE(formatDate(Json("2024-03-05")), QStringLiteral("2024-03-05"));
    // As written: no zone change of a late evening UTC stamp.
    QCOMPARE(formatDate(Json("2024-03-05T23:30:00Z")), QStringLiteral("2024-03-05"));
    QCOMPARE(formatDate(Json("soon")), QStringLiteral("soon"));
    QCOMPARE(formatDate(Json()), QStringLiteral("-"));
    QCOMPARE(parsePaymentDate(Json("2024-04-03")), std::optional<QDate>(QDate(2024, 4, 3)));
    QCOMPARE(parsePaymentDate(Json("never")), std::nullopt);
    QCOMPARE(parsePaymentDate(Json()), std::nullopt);
    const QStringList methods{paymentMethodText(Json("cash")), paymentMethodText(Json("bank_transfer")),
                              paymentMethodText(Json("electronic")), paymentMethodText(Json("other")),
                              paymentMethodText(Json()), paymentMethodText(Json("wire"))};
    QCOMPARE(methods, QStringList({"نقدًا", "تحويل بنكي", "دفع إلكتروني", "أخرى", "-", "wire"}));
    QCOMPARE(formatAmount(1500), QStringLiteral("1500.00"));
    QCOMPARE(formatAmount(0.3), QStringLiteral("0.30"));
  }

  void figuresCountOnlyTheThreeKnownStatuses() {
    const tx::JsonList rows = {Json::parse(R"({"amount": 100, "paid": 100, "remaining": 0, "status": "paid"})"),
                               Json::parse(R"({"amount": 100, "paid": 40, "remaining": 60, "status": "partial"})"),
                               Json::parse(R"({"amount": 50, "paid": 0, "remaining": 50, "status": "unpaid"})"),
                               Json::parse(R"({"amount": 50, "paid": 0, "remaining": 50, "status": "waived"})"),
                               Json::parse(R"({"amount": "20", "paid": 0, "remaining": 20, "status": "late"})")};
    const FeeFigures f = figuresOf(entriesOf(rows));
    QCOMPARE(f.amount, 320.0);
    QCOMPARE(f.paid, 140.0);
    QCOMPARE(f.remaining, 180.0);
    QCOMPARE(QString::number(f.rate, 'f', 1), QStringLiteral("43.8"));
    QCOMPARE((QList<int>{f.paidCount, f.partialCount, f.unpaidCount}), (QList<int>{1, 1, 1}));
    // Nothing owed: a rate of 0, not a division by zero; an overpaid fee holds the ratio at 1.
    QCOMPARE(figuresOf(entriesOf({Json::parse(R"({"amount": 0, "paid": 0})")})).rate, 0.0);
    QCOMPARE(paymentRatio(0, 10), 0.0);
    QCOMPARE(paymentRatio(100, 150), 1.0);
  }

  void exportFileNames() {
    QCOMPARE(feeexports::fileName(QDate(2024, 3, 5), QStringLiteral("pdf")), QStringLiteral("Talvorix_Financial_20240305.pdf"));
    QCOMPARE(feeexports::fileName(QDate(2024, 3, 5), QStringLiteral("xlsx")), QStringLiteral("Talvorix_Financial_20240305.xlsx"));
    QCOMPARE(feeexports::fileName(QDate(987, 12, 31), QStringLiteral("pdf")), QStringLiteral("Talvorix_Financial_9871231.pdf"));
  }
};

QTEST_MAIN(TstFeeRows)
#include "tst_fee_rows.moc"
