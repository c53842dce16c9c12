/*
 * Checks the teacher home's money, student, name, storage and grid helpers as plain functions,
 * with no window or backend behind them. A slot ending in _data fills a table, and Qt Test then
 * runs the slot of the same name once per row, where QFETCH reads the cells by column name and
 * type. JSON input stays text in the table and is parsed inside the test. The slots share no
 * state, so one can be run alone or moved freely. A new row must fill the columns in the order
 * they were added.
 */
#include "app/core/format/value_text.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"

#include <QTest>

using teacherhome::badgeText;
using teacherhome::calculateStudentStatistics;
using teacherhome::compactStorageLevel;
using teacherhome::displayName;
using teacherhome::featureGridShape;
using teacherhome::formatStorageSize;
using teacherhome::moneyValue;
using teacherhome::monthlyFeeStudentKey;
using teacherhome::sheetStorageLevel;
using teacherhome::statisticsGridShape;
using teacherhome::StorageFigures;
using teacherhome::storageFigures;
using teacherhome::StorageLevel;
using teacherhome::storagePercentText;
using teacherhome::StudentStatistics;
using teacherhome::supportTooltip;
using tx::Json;

// The teacher home's figures and texts, as tables.
class TstTeacherHomeData : public QObject {
  Q_OBJECT

 private slots:
  // The value is JSON text, so a bare 40 arrives as a number and a quoted one as a string; the
  // inner quotes decide which kind of value is tested.
  void moneyValue_data() {
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<double>("expected");
    QTest::addRow("number") << "12.5" << 12.5;
    QTest::addRow("whole") << "40" << 40.0;
    QTest::addRow("text with a thousands comma") << "\"1,250.50\"" << 1250.5;
    QTest::addRow("padded text") << "\"  7.25 \"" << 7.25;
    QTest::addRow("no number") << "\"abc\"" << 0.0;
    QTest::addRow("null") << "null" << 0.0;
    QTest::addRow("boolean") << "true" << 0.0;
    // Not-a-number and infinite values would poison every sum: they count 0.
    QTest::addRow("not a number") << "\"NaN\"" << 0.0;
    QTest::addRow("infinite") << "\"Infinity\"" << 0.0;
    // 1e400 is beyond the largest double, about 1.8e308, so it cannot be held as a finite amount
    // and counts 0 like the infinite text.
    QTest::addRow("overflowing") << "\"1e400\"" << 0.0;
  }
  void moneyValue() {
    QFETCH(QString, value);
    QFETCH(double, expected);
    // The qualified name is needed: inside the class, the slot moneyValue hides the function of
    // that name. QCOMPARE allows doubles a tiny relative difference, but an expected 0 has to be
    // met exactly.
    QCOMPARE(teacherhome::moneyValue(Json::parse(value.toStdString())), expected);
  }

  // The rows walk down the fallback chain: the fee's own student id, three places inside the
  // enrollment, the enrollment id, then the fee's id. Blank, empty and null ids are passed over,
  // and the last two sources get a prefix that tells them from a plain student id.
  void studentKey_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("key");
    QTest::addRow("own student id") << R"({"student_id": " s1 ", "enrollment": {"student_id": "s2"}})"
                                    << "s1";
    QTest::addRow("blank own id falls to the enrollment")
        << R"({"student_id": "  ", "enrollment": {"student_id": "s2"}})"
        << "s2";
    QTest::addRow("enrollment's student") << R"({"enrollment": {"student": {"id": "s3"}}})"
                                          << "s3";
    QTest::addRow("student's profile")
        << R"({"enrollment": {"student_id": null, "student": {"id": "", "profile": {"id": "p4"}}}})"
        << "p4";
    // The enrollment is a string here, not an object, so the search inside it must find nothing
    // without failing. The number 7 becomes text, and enrollment_id wins over the fee id f1.
    QTest::addRow("enrollment id") << R"({"enrollment": "x", "enrollment_id": 7, "id": "f1"})"
                                   << "enrollment:7";
    QTest::addRow("fee id") << R"({"id": "f1"})"
                            << "fee:f1";
    // An empty key marks a fee that belongs to nobody; the statistics leave such a row out of the
    // paid and unpaid counts.
    QTest::addRow("nothing") << R"({"amount": 5})"
                             << "";
  }
  void studentKey() {
    QFETCH(QString, row);
    QFETCH(QString, key);
    QCOMPARE(monthlyFeeStudentKey(Json::parse(row.toStdString())), key);
  }

  void statistics_data() {
    QTest::addColumn<QString>("students");
    QTest::addColumn<QString>("fees");
    QTest::addColumn<QList<double>>("expected");  // students, paid, unpaid, fees, paid sum, remaining
    const QString none = QStringLiteral("[]");
    // Student s1 owes 100 - 30 = 70 over both months, so one unpaid student is counted, not one
    // paid and one unpaid. The totals are 200 in fees and 130 paid.
    QTest::addRow("an overpayment offsets another month")
        << R"([{"student_id": "s1"}])"
        << R"([{"student_id": "s1", "amount": 100, "paid": 0, "remaining": 100},
              {"student_id": "s1", "amount": 100, "paid": 130, "remaining": -30}])"
        << QList<double>{1, 0, 1, 200, 130, 70};
    // Without a remaining field, amount minus paid is used: 50 - 80 = -30 and 30 - 0 = 30, which
    // sum to 0. The student count is 0 because it comes from the student list, while paid and
    // unpaid come from the fees.
    QTest::addRow("a sum of exactly 0 is paid")
        << none << R"([{"student_id": "s1", "amount": 50, "paid": 80}, {"student_id": "s1", "amount": 30, "paid": 0}])"
        << QList<double>{0, 1, 0, 80, 80, 0};
    QTest::addRow("a row of nobody counts only in the totals")
        << none << R"([{"amount": 40, "paid": 10}])" << QList<double>{0, 0, 0, 40, 10, 30};
    // The two rows have no student, so their fee ids make two keys. f1 lacks paid and owes 1250.5,
    // hence unpaid; f2 has an unreadable amount, giving 0 - 5 = -5, hence paid.
    QTest::addRow("text amounts and a missing paid")
        << none << R"([{"id": "f1", "amount": "1,250.50"}, {"id": "f2", "amount": "oops", "paid": 5}])"
        << QList<double>{0, 1, 1, 1250.5, 5, 1245.5};
    // With the unusable values at 0 neither student owes anything, so both count as paid and the
    // totals stay 0 instead of turning into NaN.
    QTest::addRow("not-a-number and infinite values count 0")
        << none << R"([{"student_id": "s1", "amount": "NaN", "paid": "Infinity", "remaining": "NaN"},
                      {"student_id": "s2", "amount": "1e400", "paid": 0}])"
        << QList<double>{0, 2, 0, 0, 0, 0};
    // " s1 " trims to s1, the blank id and the row without student_id drop out, and s1 and s2
    // remain.
    QTest::addRow("distinct trimmed students, blanks left out")
        << R"([{"student_id": "s1"}, {"student_id": " s1 "}, {"student_id": "s2"}, {"student_id": " "}, {"id": "x"}])"
        << none << QList<double>{2, 0, 0, 0, 0, 0};
  }
  void statistics() {
    QFETCH(QString, students);
    QFETCH(QString, fees);
    QFETCH(QList<double>, expected);
    auto list = [](const QString& text) {
      tx::JsonList out;
      for (const Json& row : Json::parse(text.toStdString())) out << row;
      return out;
    };
    const StudentStatistics s = calculateStudentStatistics(list(students), list(fees));
    // The counts share a list of doubles with the sums; whole numbers this small are exact there,
    // so casting back loses nothing.
    QCOMPARE(s.students, int(expected[0]));
    QCOMPARE(s.paidStudents, int(expected[1]));
    QCOMPARE(s.unpaidStudents, int(expected[2]));
    QCOMPARE(s.totalFees, expected[3]);
    QCOMPARE(s.totalPaid, expected[4]);
    QCOMPARE(s.remaining, expected[5]);
  }

  void displayName_data() {
    QTest::addColumn<QString>("profileName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    // Used by the first two rows. Its full_name is blank, so once the profile name is blank too,
    // name must be taken and trimmed to Sam.
    const QString user =
        R"({"email": "john.doe_smith--x@mail.test", "user_metadata": {"full_name": " ", "name": " Sam "}})";
    QTest::addRow("profile name") << "  Hala  " << user << "Hala";
    QTest::addRow("blank profile name: metadata") << "   " << user << "Sam";
    QTest::addRow("display_name last") << ""
                                       << R"({"user_metadata": {"display_name": "Dee"}})"
                                       << "Dee";
    // Dots, underscores and hyphens become spaces, and the two hyphens in a row give a single
    // space.
    QTest::addRow("e-mail local part") << ""
                                       << R"({"email": "john.doe_smith--x@mail.test", "user_metadata": {}})"
                                       << "john doe smith x";
    QTest::addRow("nothing") << ""
                             << "null"
                             << "المعلم";
  }
  void displayName() {
    QFETCH(QString, profileName);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    QCOMPARE(teacherhome::displayName(profileName, Json::parse(user.toStdString())), expected);
  }

  void texts() {
    QCOMPARE(ValueText::shekelText(1250.5), QString("1250.50 ₪"));
    QCOMPARE(ValueText::shekelText(0), QString("0.00 ₪"));
    // No unread messages means an empty badge; 99 is the last count shown exactly, and from 100 on
    // the text is capped.
    QCOMPARE(badgeText(0), QString());
    QCOMPARE(badgeText(1), QString("1"));
    QCOMPARE(badgeText(99), QString("99"));
    QCOMPARE(badgeText(100), QString("99+"));
    QCOMPARE(supportTooltip(0), QString("الدعم الفني"));
    QCOMPARE(supportTooltip(3), QString("الدعم الفني — 3 رسالة غير مقروءة"));
  }

  // Units change at powers of 1024, and the boundary value already takes the larger unit. Bytes
  // have no decimals, KB and MB one, GB two.
  void storageSize_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("1023 B") << 1023.0 << "1023 B";
    QTest::addRow("1024") << 1024.0 << "1.0 KB";
    QTest::addRow("1 MiB") << 1048576.0 << "1.0 MB";
    QTest::addRow("1 GiB") << 1073741824.0 << "1.00 GB";
    QTest::addRow("1.5 GiB") << 1.5 * 1073741824.0 << "1.50 GB";
    QTest::addRow("rounded bytes") << 0.6 << "1 B";
  }
  void storageSize() {
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatStorageSize(bytes), text);
  }

  // Both levels are judged from the same ratio but by different limits, so the table has a column
  // for each.
  void storageFigures_data() {
    QTest::addColumn<QString>("summary");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("remaining");
    QTest::addColumn<int>("compact");
    QTest::addColumn<int>("sheet");
    const int normal = int(StorageLevel::Normal), warning = int(StorageLevel::Warning), full = int(StorageLevel::Full);
    QTest::addRow("3 of 8 MB") << R"({"used_bytes": 3145728, "quota_bytes": 8388608})" << 0.375 << 5242880.0 << normal
                               << normal;
    // The limits are inclusive: 0.75 already warns in the compact view while the sheet is still
    // normal.
    QTest::addRow("exactly 0.75") << R"({"used_bytes": 75, "quota_bytes": 100})" << 0.75 << 25.0 << warning << normal;
    QTest::addRow("exactly 0.9") << R"({"used_bytes": 90, "quota_bytes": 100})" << 0.9 << 10.0 << full << full;
    // 300 / 200 would be 1.5 and the rest -100; the ratio is held at 1 and the remainder at 0.
    QTest::addRow("used above quota") << R"({"used_bytes": 300, "quota_bytes": 200})" << 1.0 << 0.0 << full << full;
    // With no quota there is nothing to divide by, so the ratio is 0 and the level normal whatever
    // is used.
    QTest::addRow("no quota") << R"({"used_bytes": 300})" << 0.0 << 0.0 << normal << normal;
    QTest::addRow("text numbers") << R"({"used_bytes": "50", "quota_bytes": "200"})" << 0.25 << 150.0 << normal
                                  << normal;
  }
  void storageFigures() {
    QFETCH(QString, summary);
    QFETCH(double, ratio);
    QFETCH(double, remaining);
    QFETCH(int, compact);
    QFETCH(int, sheet);
    const StorageFigures f = teacherhome::storageFigures(Json::parse(summary.toStdString()));
    QCOMPARE(f.ratio, ratio);
    QCOMPARE(f.remaining, remaining);
    QCOMPARE(int(compactStorageLevel(f.ratio)), compact);
    QCOMPARE(int(sheetStorageLevel(f.ratio)), sheet);
  }
  void storagePercent() {
    QCOMPARE(storagePercentText(0.375), QString("37.5%"));
    QCOMPARE(storagePercentText(1.0), QString("100.0%"));
  }

  // The widths sit in pairs on both sides of the limits 1000, 600 and 360. Below 600 the feature
  // grid alone changes; below 360 it keeps two columns but gets a lower ratio, while the
  // statistics fall to one column.
  void gridShapes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("featureColumns");
    QTest::addColumn<double>("featureRatio");
    QTest::addColumn<int>("statColumns");
    QTest::addColumn<double>("statRatio");
    QTest::addRow("1000") << 1000 << 5 << 1.0 << 4 << 3.0;
    QTest::addRow("999") << 999 << 3 << 1.2 << 2 << 2.5;
    QTest::addRow("600") << 600 << 3 << 1.2 << 2 << 2.5;
    QTest::addRow("599") << 599 << 2 << 1.2 << 2 << 2.5;
    QTest::addRow("360") << 360 << 2 << 1.2 << 2 << 2.5;
    QTest::addRow("359") << 359 << 2 << 1.05 << 1 << 3.8;
  }
  void gridShapes() {
    QFETCH(int, width);
    QFETCH(int, featureColumns);
    QFETCH(double, featureRatio);
    QFETCH(int, statColumns);
    QFETCH(double, statRatio);
    QCOMPARE(featureGridShape(width).columns, featureColumns);
    QCOMPARE(featureGridShape(width).ratio, featureRatio);
    QCOMPARE(statisticsGridShape(width).columns, statColumns);
    QCOMPARE(statisticsGridShape(width).ratio, statRatio);
  }
};

// The guiless main creates no GUI application, which suffices because nothing here draws.
QTEST_GUILESS_MAIN(TstTeacherHomeData)
#include "tst_teacher_home_data.moc"
