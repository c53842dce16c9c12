/*
 * Pins down how JSON is parsed, written back and turned into plain text or numbers. Most tests
 * feed a literal through one function and compare the exact result, so a change in number
 * formatting or in what a reader accepts shows up as a failing row. The common thread is that
 * whole reals such as 12.0 stay distinct from integers such as 12, from parsing through to output.
 * The readers report unusable input with an empty result or a default, whereas the parser throws a
 * single failure type. The tests share no state and can run in any order.
 */
#include "platform/json/json.h"
#include "platform/failures/failures.h"

#include <QTest>

using tx::Json;

class TstJson : public QObject {
  Q_OBJECT
 private slots:
  void textForm_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::addRow("null") << "null"
                          << "";
    QTest::addRow("text") << R"("abc")"
                          << "abc";
    QTest::addRow("integer") << "12"
                             << "12";
    QTest::addRow("negative integer") << "-7"
                                      << "-7";
    QTest::addRow("whole real") << "12.0"
                                << "12.0";
    QTest::addRow("fraction") << "0.1"
                              << "0.1";
    // Reals switch to exponent form at 1e21. The next row, 1e20, is still written out in full and
    // gets .0 to mark it as a real.
    QTest::addRow("big real") << "1e21"
                              << "1e+21";
    QTest::addRow("just under exponent") << "1e20"
                                         << "100000000000000000000.0";
    // The switch at the small end: 0.000001 stays in fixed form, while 1.5e-7, being smaller,
    // takes an exponent.
    QTest::addRow("tiny") << "1.5e-7"
                          << "1.5e-7";
    QTest::addRow("small fixed") << "0.000001"
                                 << "0.000001";
    QTest::addRow("money") << "12.5"
                           << "12.5";
    QTest::addRow("true") << "true"
                          << "true";
    // Strings lose their quotes inside lists and maps too, so this form is for reading and cannot
    // be parsed back; a null inside a list is spelled out.
    QTest::addRow("list") << R"(["a", 1, null, 2.0])"
                          << "[a, 1, null, 2.0]";
    QTest::addRow("map") << R"({"k": "v", "n": {"x": 1}})"
                         << "{k: v, n: {x: 1}}";
  }
  void textForm() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(tx::textOf(tx::parseJson(json.toUtf8())), expected);
  }

  void keepsWholeRealsApartFromIntegers() {
    Json v = tx::parseJson(R"({"a": 12, "b": 12.0})");
    // The type is fixed while parsing, from how the number is written. If 12.0 became an integer
    // here, it would be dumped as 12 and intOf would start accepting it.
    QVERIFY(v["a"].is_number_integer());
    QVERIFY(v["b"].is_number_float());
    QCOMPARE(tx::dumpJson(v), QByteArray(R"({"a":12,"b":12.0})"));
  }

  void absentFieldsReadAsEmpty() {
    Json row = tx::parseJson(R"({"id": 5})");
    QCOMPARE(tx::textOf(row, "id"), QString("5"));
    QCOMPARE(tx::textOf(row, "missing"), QString());
    // Asking for a field of something that is not an object gives empty text rather than an
    // exception, so callers need not check the type first.
    QCOMPARE(tx::textOf(Json("not an object"), "id"), QString());
  }

  void integerParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    // Compared only when the row parses; the zeros in refused rows are fillers.
    QTest::addColumn<qint64>("value");
    QTest::addRow("plain") << "12" << true << qint64(12);
    QTest::addRow("spaces") << " 12 " << true << qint64(12);
    QTest::addRow("sign") << "-3" << true << qint64(-3);
    // The 0x prefix selects base 16: 1 * 16 + 15 = 31.
    QTest::addRow("hex") << "0x1F" << true << qint64(31);
    QTest::addRow("real text") << "12.0" << false << qint64(0);
    QTest::addRow("exponent") << "1e3" << false << qint64(0);
    QTest::addRow("empty") << "" << false << qint64(0);
    // One above the largest qint64, 9223372036854775807. It must be refused, not wrapped or
    // clamped. The same digits with a minus sign, in the next row, are exactly the smallest value
    // and do parse.
    QTest::addRow("overflow") << "9223372036854775808" << false << qint64(0);
    QTest::addRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
    QTest::addRow("arabic digits") << "١٢" << false << qint64(0);
  }
  void integerParse() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(qint64, value);
    auto r = tx::parseInteger(text);
    QCOMPARE(r.has_value(), parses);
    // Reading an empty optional is undefined behaviour, so refused rows stop at the check above.
    if (parses) QCOMPARE(*r, value);
  }

  void decimalParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<double>("value");
    QTest::addRow("integer") << "12" << true << 12.0;
    QTest::addRow("fraction") << " -1.5 " << true << -1.5;
    QTest::addRow("leading dot") << ".5" << true << 0.5;
    QTest::addRow("trailing dot") << "5." << true << 5.0;
    QTest::addRow("exponent") << "1e3" << true << 1000.0;
    QTest::addRow("comma") << "1,5" << false << 0.0;
    QTest::addRow("word") << "abc" << false << 0.0;
    QTest::addRow("lone dot") << "." << false << 0.0;
    // The word is accepted as a number, so callers of parseDecimal can receive a value that is not
    // finite.
    QTest::addRow("infinity") << "Infinity" << true << std::numeric_limits<double>::infinity();
  }
  void decimalParse() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(double, value);
    auto r = tx::parseDecimal(text);
    QCOMPARE(r.has_value(), parses);
    if (parses) QCOMPARE(*r, value);
  }

  void valueReaders() {
    // A count given as 12.0 is no whole number; as "12" or 12 it is.
    QCOMPARE(tx::intOf(Json(12)).value(), qint64(12));
    QCOMPARE(tx::intOf(Json("12")).value(), qint64(12));
    QVERIFY(!tx::intOf(Json(12.0)).has_value());
    QVERIFY(!tx::intOf(Json()).has_value());
    // Numeric text and integers both convert. Unreadable text and null fall back to 0.0, which a
    // caller cannot tell from a real zero.
    QCOMPARE(tx::doubleOr(Json("7.25")), 7.25);
    QCOMPARE(tx::doubleOr(Json(3)), 3.0);
    QCOMPARE(tx::doubleOr(Json("x")), 0.0);
    QCOMPARE(tx::doubleOr(Json()), 0.0);
  }

  // Anything that cannot be a reply ends as the one format failure, never as the JSON library's
  // own exception; nesting is bounded while reading, without recursion.
  void unreadableJsonIsAFormatFailure_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    // Wraps the number 1 in the given number of levels: depth 2 with square brackets gives [[1]],
    // and with the object opener {"k":{"k":1}}.
    const auto nested = [](int depth, const QByteArray& open, const QByteArray& close) {
      QByteArray v;
      for (int i = 0; i < depth; ++i) v += open;
      v += "1";
      for (int i = 0; i < depth; ++i) v += close;
      return v;
    };
    QTest::addRow("syntax") << QByteArray("{oops") << false;
    QTest::addRow("cut short") << QByteArray(R"([{"a":1)") << false;
    // Beyond the range of a double, which ends near 1.8e308, so it is refused instead of becoming
    // infinity. The last row, 1e300, still fits.
    QTest::addRow("1e400") << QByteArray(R"({"n":1e400})") << false;
    QTest::addRow("-1e400") << QByteArray("[-1e400]") << false;
    QTest::addRow("5000 digits") << QByteArray("[9" + QByteArray(5000, '0') + "]") << false;
    QTest::addRow("12000 arrays deep, keys after") << "{\"a\":" + nested(12000, "[", "]") + ",\"b\":1}" << false;
    QTest::addRow("12000 objects deep") << nested(12000, "{\"k\":", "}") << false;
    // The limit is inclusive: exactly kMaxJsonDepth levels are accepted and one more is refused.
    QTest::addRow("limit deep") << nested(tx::kMaxJsonDepth, "[", "]") << true;
    QTest::addRow("one past the limit") << nested(tx::kMaxJsonDepth + 1, "[", "]") << false;
    // Brackets inside a string do not count as nesting. The escaped quote near the end must not be
    // taken for the end of the string, or the brace after it would be read as structure.
    QTest::addRow("brackets inside strings") << "[\"" + QByteArray(5000, '[') + "\\\"{\"]" << true;
    QTest::addRow("1e300") << QByteArray("[1e300]") << true;
  }
  void unreadableJsonIsAFormatFailure() {
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    // Returning normally is right only for accepted rows, and a tx::Failure only for refused ones.
    // An exception of any other type is not caught here and so fails the test.
    try {
      tx::parseJson(json);
      QVERIFY(accepted);
    } catch (const tx::Failure& f) {
      QVERIFY2(!accepted, qPrintable(f.text()));
      QCOMPARE(f.typeName(), QString("FormatException"));
    }
  }

  void objectsOfDropsOtherItems() {
    auto rows = tx::objectsOf(tx::parseJson(R"([{"a":1}, 2, "x", null, {"b":2}])"));
    QCOMPARE(rows.size(), 2);
    // The second kept row is the fifth item of the input, so the objects keep their order and the
    // skipped items leave no gaps.
    QCOMPARE(tx::textOf(rows[1], "b"), QString("2"));
    // A value that is not a list gives no rows, even when it is itself an object.
    QVERIFY(tx::objectsOf(Json::object()).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
