/*
 * Table-driven checks of how ValueText turns stored JSON values into numbers and Arabic display
 * text. Apart from percentages and grades, which take plain numbers and strings, each row holds
 * JSON source that is parsed first, so a row decides the JSON type as well as the value. Missing
 * or unusable input must give a fixed fallback: zero points, a "not specified" text or an empty
 * string. The rows share no state, so they can run singly or in any order.
 */
#include "app/core/format/value_text.h"

#include <QTest>

using tx::Json;

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus _data. Rename both halves together, or the test loses its rows.
class TestValueText : public QObject {
  Q_OBJECT
 private slots:
  void numbers_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("scoreText");
    QTest::addRow("whole") << "10" << 10.0 << "10";
    QTest::addRow("whole as decimal") << "10.0" << 10.0 << "10";
    QTest::addRow("half") << "7.5" << 7.5 << "7.50";
    // The inner quotes belong to the JSON, so this parses to a string, not a number; the blanks
    // around 2.5 must be ignored.
    QTest::addRow("text with blanks") << R"(" 2.5 ")" << 2.5 << "2.50";
    QTest::addRow("third") << "0.3333333333" << 0.3333333333 << "0.33";
    QTest::addRow("not a number text") << R"("abc")" << 0.0 << "0";
    // Text that spells a non-finite value counts as missing, so neither NaN nor infinity gets into
    // the points.
    QTest::addRow("NaN text is missing") << R"("NaN")" << 0.0 << "0";
    QTest::addRow("Infinity text is missing") << R"("-Infinity")" << 0.0 << "0";
    QTest::addRow("missing") << "null" << 0.0 << "0";
    // QCOMPARE treats -0.0 and 0.0 as equal, so only the expected text "0" would expose a leftover
    // minus sign.
    QTest::addRow("negative zero") << "-0.0" << 0.0 << "0";
    QTest::addRow("bool") << "true" << 0.0 << "0";
  }
  void numbers() {
    // QFETCH looks columns up by name and type, so both must match the addColumn calls.
    QFETCH(QString, stored);
    QFETCH(double, points);
    QFETCH(QString, scoreText);
    const double p = ValueText::pointsOf(Json::parse(stored.toStdString()));
    // Doubles are compared with a relative tolerance, but an expected 0.0 needs an exact zero.
    QCOMPARE(p, points);
    QCOMPARE(ValueText::scoreText(p), scoreText);
  }

  void percent_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addRow("full") << 10.0 << 10.0 << "100.0%";
    QTest::addRow("three quarters") << 7.5 << 10.0 << "75.0%";
    QTest::addRow("third") << 1.0 << 3.0 << "33.3%";
    // Dividing 0 by 0 would give NaN, so a zero maximum has to be handled before the division.
    QTest::addRow("no maximum") << 0.0 << 0.0 << "0.0%";
  }
  void percent() {
    QFETCH(double, score);
    QFETCH(double, maximum);
    QFETCH(QString, text);
    QCOMPARE(ValueText::percentText(score, maximum), text);
  }

  void durationsAndAttempts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("attempts");
    QTest::addRow("1") << "1"
                       << "1 دقيقة"
                       << "محاولة واحدة";
    QTest::addRow("45") << "45"
                        << "45 دقيقة"
                        << "45 محاولات";
    // 120 minutes is exactly 2 hours, so the minutes part is dropped; 90 below keeps it as 1 hour
    // and 30 minutes.
    QTest::addRow("120") << "120"
                         << "2 ساعة"
                         << "120 محاولات";
    QTest::addRow("90 as text") << R"("90")"
                                << "1 ساعة و30 دقيقة"
                                << "90 محاولات";
    QTest::addRow("0") << "0"
                       << "غير محددة"
                       << "غير محددة";
    QTest::addRow("negative") << "-5"
                              << "غير محددة"
                              << "غير محددة";
    QTest::addRow("30.5") << "30.5"
                          << "غير محددة"
                          << "غير محددة";
    // JSON parses 30.0 as a floating-point number, and that type is refused here even though
    // points accept 10.0 as 10.
    QTest::addRow("30.0 is no whole number") << "30.0"
                                             << "غير محددة"
                                             << "غير محددة";
    QTest::addRow("missing") << "null"
                             << "غير محددة"
                             << "غير محددة";
    QTest::addRow("NaN text") << R"("NaN")"
                              << "غير محددة"
                              << "غير محددة";
  }
  void durationsAndAttempts() {
    QFETCH(QString, stored);
    QFETCH(QString, duration);
    QFETCH(QString, attempts);
    const Json v = Json::parse(stored.toStdString());
    QCOMPARE(ValueText::durationText(v), duration);
    QCOMPARE(ValueText::attemptsText(v), attempts);
  }

  void dates_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    // The tests run in Asia/Jerusalem: UTC+2 in winter.
    QTest::addRow("utc") << R"("2026-01-05T07:03:00Z")"
                         << "2026/01/05 - 09:03";
    QTest::addRow("offset, microseconds") << R"("2026-01-05T07:03:00.123456+00:00")"
                                          << "2026/01/05 - 09:03";
    // Without an offset the time is taken as local, so 23:59 stays as it is, while 07:03 UTC above
    // moves to 09:03.
    QTest::addRow("blank separator, local") << R"("2026-01-05 23:59:00")"
                                            << "2026/01/05 - 23:59";
    QTest::addRow("garbage") << R"("soon")"
                             << "غير محدد";
    QTest::addRow("missing") << "null"
                             << "غير محدد";
    QTest::addRow("number") << "12"
                            << "غير محدد";
  }
  void dates() {
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QCOMPARE(ValueText::dateTimeText(Json::parse(stored.toStdString())), text);
  }

  // A grade's text that already begins with the word does not get it twice.
  void gradeText_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("text");
    QTest::addRow("bare grade") << "العاشر"
                                << "الصف العاشر";
    QTest::addRow("already with the word") << "الصف الحادي عشر"
                                           << "الصف الحادي عشر";
    // This grade starts with the same letters as the prefix but is a longer word, so a bare
    // starts-with check would wrongly leave the prefix out.
    QTest::addRow("word inside another") << "الصفوف العليا"
                                         << "الصف الصفوف العليا";
    QTest::addRow("blanks around") << "  الصف التاسع "
                                   << "الصف التاسع";
    QTest::addRow("blank") << "  "
                           << "";
  }
  void gradeText() {
    QFETCH(QString, grade);
    QFETCH(QString, text);
    QCOMPARE(ValueText::gradeText(grade), text);
  }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestValueText)
#include "tst_value_text.moc"
