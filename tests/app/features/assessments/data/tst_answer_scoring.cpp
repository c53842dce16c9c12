/*
 * Pins down how a student's answer is compared with the key, how raw JSON is brought into a common
 * form first, and which text stands for an answer on screen. Two of the tests are tables whose
 * cells hold JSON source, turned into values by j(), so that a number, a text and a missing value
 * can be told apart. The functions under test are called directly, with no state kept between
 * rows.
 */
#include "app/features/assessments/data/answer_scoring.h"

#include <QTest>

using tx::Json;
namespace S = AnswerScoring;

namespace {
// Empty text becomes a null value, which the tables use for "missing". Other text must be valid
// JSON or the parser throws, so texts carry their own quotes: 1 is a number, "1" in quotes a text.
Json j(const QString& text) { return text.isEmpty() ? Json() : Json::parse(text.toStdString()); }
}  // namespace

class TestAnswerScoring : public QObject {
  Q_OBJECT
 private slots:
  void comparison_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("correct");  // JSON; empty: missing
    QTest::addColumn<QString>("student");
    QTest::addColumn<bool>("isCorrect");
    // Missing on either side.
    QTest::addRow("no student answer") << "true_false"
                                       << "true"
                                       << "" << false;
    QTest::addRow("no key") << "multiple_choice"
                            << ""
                            << "1" << false;
    // True/false.
    QTest::addRow("tf true/true") << "true_false"
                                  << "true"
                                  << "true" << true;
    // The stored key is a boolean, but the answer may come as a word. Arabic and English words are
    // accepted, and the next row adds capitals and a trailing blank.
    QTest::addRow("tf arabic text") << "true_false"
                                    << "true"
                                    << R"("صحيح")" << true;
    QTest::addRow("tf TRUE with blank") << "boolean"
                                        << "true"
                                        << R"("TRUE ")" << true;
    QTest::addRow("tf text 1") << "true_false"
                               << "true"
                               << R"("1")" << true;
    QTest::addRow("tf number 1") << "true_false"
                                 << "true"
                                 << "1" << true;
    // Numbers are compared by value, so 0.0 counts as zero and therefore as false, which matches
    // the key.
    QTest::addRow("tf 0.0 is false") << "true_false"
                                     << "false"
                                     << "0.0" << true;
    // This shorter word is not among those read as true, so the answer has no truth value and
    // cannot match.
    QTest::addRow("tf editor label reads as none") << "true_false"
                                                   << "true"
                                                   << R"("صح")" << false;
    QTest::addRow("tf false vs true") << "true_false"
                                      << "true"
                                      << "false" << false;
    // Not every non-zero number is true: 2 is read as neither value and so matches nothing.
    QTest::addRow("tf number 2 is none") << "true_false"
                                         << "true"
                                         << "2" << false;
    // Multiple choice.
    QTest::addRow("mc position vs text") << "multiple_choice"
                                         << R"("2")"
                                         << "2" << true;
    // A numeric key loses its fraction, 2.9 becoming 2, whereas the text "2.0" in the next row is
    // not read as a position at all.
    QTest::addRow("mc key 2.9 reads 2") << "mcq"
                                        << "2.9"
                                        << "2" << true;
    QTest::addRow("mc text 2.0 reads none") << "multiple_choice"
                                            << R"("2.0")"
                                            << "2" << false;
    QTest::addRow("mc wrong position") << "multiple_choice"
                                       << "1"
                                       << "0" << false;
    // A list is not unpacked for a choice question, even when its single element is the right
    // position.
    QTest::addRow("mc list answer") << "multiple_choice"
                                    << "1"
                                    << "[1]" << false;
    // Short answer.
    QTest::addRow("short trimmed, any case") << "short_answer"
                                             << R"("paris")"
                                             << R"("  Paris ")" << true;
    // Equality alone is not enough: an empty text is no answer, so two of them do not match.
    QTest::addRow("short empty vs empty") << "text"
                                          << R"("")"
                                          << R"("")" << false;
    // Both sides are turned into text and trimmed: the number 3 and " 3" both become "3".
    QTest::addRow("short number vs text") << "short_answer"
                                          << "3"
                                          << R"(" 3")" << true;
    QTest::addRow("short differs") << "short_answer"
                                   << R"("Rome")"
                                   << R"("Paris")" << false;
    // Essay and other types: exact after trimming.
    QTest::addRow("essay case counts") << "essay"
                                       << R"("answer")"
                                       << R"("Answer")" << false;
    QTest::addRow("essay blanks do not") << "essay"
                                         << R"("answer")"
                                         << R"(" answer  ")" << true;
    // A type with no rule of its own is compared as text, so the number 5 equals "5".
    QTest::addRow("unknown type compares text") << "matching"
                                                << "5"
                                                << R"("5")" << true;
    // Ordering: same length, every element of the answer in the key.
    QTest::addRow("ordering any order") << "ordering"
                                        << R"(["a", "b"])"
                                        << R"(["b", "a"])" << true;
    QTest::addRow("ordering repeat needs one") << "ordering"
                                               << R"(["a", "b"])"
                                               << R"(["a", "a"])" << true;
    QTest::addRow("ordering trimmed") << "ordering"
                                      << R"(["a", "b"])"
                                      << R"([" a", "b "])" << true;
    // A bare number is not taken as a list of one, so it has no elements to hold against the key's
    // two.
    QTest::addRow("ordering position vs list") << "ordering"
                                               << R"(["a", "b"])"
                                               << "0" << false;
    QTest::addRow("ordering shorter") << "ordering"
                                      << R"(["a", "b"])"
                                      << R"(["a"])" << false;
    // A bare text, unlike a number, is matched as if it were a list of one, after trimming: " a "
    // against the single "a".
    QTest::addRow("ordering text vs one-element list") << "ordering"
                                                       << R"(["a"])"
                                                       << R"(" a ")" << true;
  }
  void comparison() {
    QFETCH(QString, type);
    QFETCH(QString, correct);
    QFETCH(QString, student);
    QFETCH(bool, isCorrect);
    // The function takes the key first, then the type, then the student's answer, while the
    // columns start with the type.
    QCOMPARE(S::isCorrectAnswer(j(correct), type, j(student)), isCorrect);
  }

  void presentAndNormalised() {
    QVERIFY(!S::hasAnswer(Json()));
    QVERIFY(!S::hasAnswer(Json("  ")));
    QVERIFY(!S::hasAnswer(Json::array()));
    // Zero and false are real answers, the first option and "false", so presence must not be
    // tested by truthiness. Null, blank text and an empty list above are what counts as missing.
    QVERIFY(S::hasAnswer(Json(0)));
    QVERIFY(S::hasAnswer(Json(false)));
    QVERIFY(S::hasAnswer(Json::object()));
    QVERIFY(S::hasAnswer(Json(" x ")));

    // The fraction is cut off towards zero: -2.7 gives -2, where rounding down would give -3.
    QCOMPARE(S::normalizeInt(Json(-2.7)), std::optional<qint64>(-2));
    QCOMPARE(S::normalizeInt(Json(" 4 ")), std::optional<qint64>(4));
    // A boolean is not converted to 1, although a true/false question does read the number 1 as
    // true.
    QCOMPARE(S::normalizeInt(Json(true)), std::nullopt);
    // Elements keep their written form, so 2.0 stays "2.0" and does not become "2". A null is kept
    // as the word and not dropped, which preserves the length that ordering compares.
    QCOMPARE(S::normalizeList(j(R"([1, 2.0, null, " x "])")), (QStringList{"1", "2.0", "null", "x"}));
    QCOMPARE(S::normalizeList(Json(3)), QStringList{});
    const auto options = S::normalizeOptions(j(R"([{"text": "a", "imageUrl": "u"}, 7])"));
    QCOMPARE(options.size(), 2);
    // Objects pass through unchanged, including the order of their keys; a bare value such as 7 is
    // wrapped as an object with its text.
    QCOMPARE(QString::fromStdString(options[0].dump()), QString(R"({"text":"a","imageUrl":"u"})"));
    QCOMPARE(QString::fromStdString(options[1].dump()), QString(R"({"text":"7"})"));
    // Options must be a list: a single option object on its own yields none.
    QVERIFY(S::normalizeOptions(j(R"({"text": "a"})")).isEmpty());
  }

  void display_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("isKey");
    QTest::addColumn<QString>("text");
    // One option of each shape: position 0 has a text, position 1 has none, and position 2 is a
    // bare string.
    const QString opts = R"([{"text": "Red"}, {"isCorrect": true}, "Blue"])";
    QTest::addRow("missing answer") << "multiple_choice" << opts << "" << false << "لم تتم الإجابة";
    QTest::addRow("missing key") << "multiple_choice" << opts << "" << true << "غير محددة";
    QTest::addRow("tf true") << "true_false"
                             << ""
                             << "true" << false << "صحيح";
    QTest::addRow("tf text 0") << "boolean"
                               << ""
                               << R"("0")" << true << "خطأ";
    // An answer without a truth value is shown as it was written, so the reader still sees what
    // was entered.
    QTest::addRow("tf unreadable") << "true_false"
                                   << ""
                                   << R"("صح")" << false << "صح";
    // Display keeps the blanks that scoring trims away.
    QTest::addRow("short untrimmed") << "short_answer"
                                     << ""
                                     << R"(" Paris ")" << false << " Paris ";
    QTest::addRow("short blank key") << "text"
                                     << ""
                                     << R"("  ")" << true << "لم تتم الإجابة";
    QTest::addRow("choice text") << "multiple_choice" << opts << "0" << false << "Red";
    QTest::addRow("choice without text") << "multiple_choice" << opts << "1" << true << "الخيار 2";
    QTest::addRow("bare option") << "mcq" << opts << R"("2")" << false << "Blue";
    // There are three options, so position 7 points at none and the number itself is shown.
    QTest::addRow("beyond the options") << "multiple_choice" << opts << "7" << false << "7";
    // Elements are joined with the Arabic comma in the order given, not sorted.
    QTest::addRow("list joined") << "ordering"
                                 << "null"
                                 << R"(["b", "a"])" << false << "b، a";
    QTest::addRow("essay text") << "essay"
                                << "null"
                                << R"("My essay")" << false << "My essay";
  }
  void display() {
    QFETCH(QString, type);
    QFETCH(QString, options);
    QFETCH(QString, answer);
    QFETCH(bool, isKey);
    QFETCH(QString, text);
    // The question holds nothing but its options, and these are null in the rows that give none,
    // so the display has to cope without them.
    Json question = Json::object();
    question["options"] = j(options);
    QCOMPARE(S::answerForDisplay(j(answer), question, type, isKey), text);
  }
};

// Only values are handled here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAnswerScoring)
#include "tst_answer_scoring.moc"
