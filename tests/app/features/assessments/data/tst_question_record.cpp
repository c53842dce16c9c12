/*
 * Checks the functions that translate a question between its stored form and the values an editor
 * works with. Stored options become a list of Option values, and such a list becomes the options
 * column and the correct answer again. Stored question text is split into words, picture link and
 * formulas, then composed back. The functions take values and return values, so the tests need no
 * backend, and apart from the label checks they run from tables of input and expected output.
 */
#include "app/features/assessments/data/question_record.h"

#include <QTest>

using tx::Json;
namespace QR = QuestionRecord;

namespace {
// Both overloads end in the same serializer, so the computed value and the expected text are
// compared in one form.
QString dump(const Json& value) { return QString::fromStdString(value.dump()); }
// Parses the expected text and writes it out again, which makes spacing in the tables irrelevant.
// Text that is not valid JSON throws here, so "null" in a table means the JSON null and a text
// needs its own quotes.
QString dump(const QString& json) { return dump(Json::parse(json.toStdString())); }
}  // namespace

class TestQuestionRecord : public QObject {
  Q_OBJECT
 private slots:
  void labels() {
    QStringList values, labels;
    for (const auto& t : QR::questionTypes()) values << t.value, labels << t.label;
    // Compared as lists, so the order of the types matters as well as their names.
    QCOMPARE(values, (QStringList{"multiple_choice", "true_false", "ordering", "short_answer", "essay"}));
    QCOMPARE(labels, (QStringList{"اختيار من متعدد", "صح أو خطأ", "ترتيب", "إجابة قصيرة", "سؤال مقالي"}));
    QCOMPARE(QR::typeLabel("true_false"), QStringLiteral("صح أو خطأ"));
    // An unknown type is its own label, so a stored value without a translation still shows
    // something.
    QCOMPARE(QR::typeLabel("mcq"), QStringLiteral("mcq"));
    QCOMPARE(QR::difficultyOf(Json::parse(R"({"difficulty": "hard"})")), QStringLiteral("hard"));
    // A null and an absent difficulty are treated alike and both count as medium.
    QCOMPARE(QR::difficultyOf(Json::parse(R"({"difficulty": null})")), QStringLiteral("medium"));
    QCOMPARE(QR::difficultyOf(Json::object()), QStringLiteral("medium"));
    QCOMPARE(QR::difficultyLabel("easy"), QStringLiteral("سهل"));
    QCOMPARE(QR::difficultyLabel("medium"), QStringLiteral("متوسط"));
    QCOMPARE(QR::difficultyLabel("hard"), QStringLiteral("صعب"));
    // Only the JSON value false makes a question inactive. The text "false" and null both leave it
    // active.
    QVERIFY(QR::isActive(Json::parse(R"({"is_active": "false"})")));
    QVERIFY(QR::isActive(Json::parse(R"({"is_active": null})")));
    QVERIFY(!QR::isActive(Json::parse(R"({"is_active": false})")));
  }

  void readOptions_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<QR::Option>>("expected");
    using O = QR::Option;
    // Anything that is no list, an object as well as null, reads as no options and not as an
    // error.
    QTest::addRow("not a list") << R"({"a": 1})" << QList<O>{};
    QTest::addRow("null") << "null" << QList<O>{};
    // The second option lacks both the mark and the picture; they become false and an empty text.
    QTest::addRow("objects") << R"([{"text": "4", "isCorrect": true, "imageUrl": "https://x/a.png"}, {"text": "5"}])"
                             << QList<O>{{"4", true, "https://x/a.png"}, {"5", false, ""}};
    // The text "true" and the number 1 are not accepted as marks. The second element has no text
    // but still yields an option, so the positions of the options do not shift.
    QTest::addRow("mark only when exactly true")
        << R"([{"text": "a", "isCorrect": "true"}, {"isCorrect": 1}])" << QList<O>{{"a", false, ""}, {"", false, ""}};
    // Elements that are no objects become unmarked options with their JSON form as text: 2.0 stays
    // "2.0", and true becomes the word "true", not a mark.
    QTest::addRow("bare elements") << R"([7, "b", 2.0, true])"
                                   << QList<O>{
                                          {"7", false, ""}, {"b", false, ""}, {"2.0", false, ""}, {"true", false, ""}};
  }
  void readOptions() {
    QFETCH(QString, stored);
    QFETCH(QList<QR::Option>, expected);
    QCOMPARE(QR::readOptions(Json::parse(stored.toStdString())), expected);
  }

  // Every row feeds the same inputs to both functions, including inputs its type has no use for,
  // to show which of them are ignored.
  void payloadAndAnswer_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<QR::Option>>("options");
    QTest::addColumn<bool>("trueFalse");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("answer");
    using O = QR::Option;
    // Built to hit several rules at once: padded text, a blank link, a padded link, and two marks,
    // at positions 1 and 2.
    const QList<O> opts{{" a ", false, " "}, {"b", true, " https://x/b.png "}, {"c", true, ""}};
    // The answer is the zero-based position of the first mark, here 1, although the payload keeps
    // both marks. Texts and links are trimmed, and a link that is blank afterwards leaves the
    // imageUrl key out.
    QTest::addRow("multiple choice: first mark")
        << "multiple_choice" << opts << false << "x"
        << R"([{"text":"a","isCorrect":false},{"text":"b","isCorrect":true,"imageUrl":"https://x/b.png"},{"text":"c","isCorrect":true}])"
        << "1";
    // Without a mark the answer is null; position 0 would wrongly name the first option.
    QTest::addRow("multiple choice: no mark") << "multiple_choice" << QList<O>{{"a", false, ""}} << false << ""
                                              << R"([{"text":"a","isCorrect":false}])"
                                              << "null";
    // The answer repeats the option texts in list order and ignores the marks, which the payload
    // still carries. An option with a picture and no text stays in both, as an empty text in the
    // answer.
    QTest::addRow("ordering: texts twice")
        << "ordering" << QList<O>{{" z ", true, ""}, {"", false, "https://p"}} << false << ""
        << R"([{"text":"z","isCorrect":true},{"text":"","isCorrect":false,"imageUrl":"https://p"}])"
        << R"(["z",""])";
    // The options are passed in but dropped: the payload is null and the answer is the plain
    // boolean.
    QTest::addRow("true/false") << "true_false" << opts << true << ""
                                << "null"
                                << "true";
    // Options left over from a multiple choice question must not be stored with a short answer,
    // whose answer is the trimmed model text.
    QTest::addRow("short answer after multiple choice") << "short_answer" << opts << false << "  Paris "
                                                        << "null"
                                                        << R"("Paris")";
    // A blank model answer is stored as an empty text, unlike the null that stands for no answer
    // in other types.
    QTest::addRow("essay may be empty") << "essay" << QList<O>{} << false << "   "
                                        << "null"
                                        << R"("")";
    // "mcq" is not a known type, so both results are null even though options and a model text are
    // there.
    QTest::addRow("unknown type") << "mcq" << opts << false << "x"
                                  << "null"
                                  << "null";
  }
  void payloadAndAnswer() {
    QFETCH(QString, type);
    QFETCH(QList<QR::Option>, options);
    QFETCH(bool, trueFalse);
    QFETCH(QString, model);
    QFETCH(QString, payload);
    QFETCH(QString, answer);
    QCOMPARE(dump(QR::optionsPayload(type, options)), dump(payload));
    QCOMPARE(dump(QR::correctAnswer(type, options, trueFalse, model)), dump(answer));
  }

  // Each row follows a stored text through the split and back. The last column can differ from the
  // first, since trimming and dropped pictures are not undone.
  void splitText_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("formulas");
    QTest::addColumn<QString>("saved");  // composed again from the split parts
    QTest::addRow("plain") << "  What?  "
                           << "What?"
                           << "" << QStringList{} << "What?";
    // The picture marker goes last, separated from the words by one line feed.
    QTest::addRow("words and picture") << "Look\n[[image:https://x/p.png]]"
                                       << "Look"
                                       << "https://x/p.png" << QStringList{} << "Look\n[[image:https://x/p.png]]";
    // The link is trimmed, and with no words before it the marker is written without a leading
    // line feed.
    QTest::addRow("picture alone") << "[[image: https://x/p.png ]]"
                                   << ""
                                   << "https://x/p.png" << QStringList{} << "[[image:https://x/p.png]]";
    // Removing the first marker leaves the blanks on both of its sides, hence "A  B" with two. The
    // second link is gone for good once the text is saved.
    QTest::addRow("two pictures: first wins, both removed") << "A [[image:one]] B\n[[image:two]]"
                                                            << "A  B"
                                                            << "one" << QStringList{} << "A  B\n[[image:one]]";
    // The empty marker is still taken out of the text, but it yields no link, so composing adds
    // nothing.
    QTest::addRow("empty link is no picture") << "Q\n[[image:]]"
                                              << "Q"
                                              << "" << QStringList{} << "Q";
    // Formulas are listed but also stay in the text, unlike pictures. The last one ends at the
    // first "]]" after its start, so "[[math:[x]]]" yields "[x" and the remaining "]" is ordinary
    // text.
    QTest::addRow("formulas in order, across lines, cut at first ]]")
        << "x [[math:\\frac{1}{2}]] y [[math:a\nb]] [[math:[x]]]"
        << "x [[math:\\frac{1}{2}]] y [[math:a\nb]] [[math:[x]]]"
        << "" << QStringList{"\\frac{1}{2}", "a\nb", "[x"} << "x [[math:\\frac{1}{2}]] y [[math:a\nb]] [[math:[x]]]";
    QTest::addRow("markers are case-sensitive") << "[[IMAGE:x]] [[Math:y]]"
                                                << "[[IMAGE:x]] [[Math:y]]"
                                                << "" << QStringList{} << "[[IMAGE:x]] [[Math:y]]";
  }
  void splitText() {
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(QString, link);
    QFETCH(QStringList, formulas);
    QFETCH(QString, saved);
    const auto split = QR::splitQuestionText(stored);
    QCOMPARE(split.text, text);
    QCOMPARE(split.imageLink, link);
    QCOMPARE(split.formulas, formulas);
    // Formulas are not passed back, because the split text still contains them.
    QCOMPARE(QR::composeQuestionText(split.text, split.imageLink), saved);
  }

  void appendFormula_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("latex");
    QTest::addColumn<QString>("result");
    // The field comes back exactly as it was, trailing blank included, and no empty marker is
    // added.
    QTest::addRow("blank latex changes nothing") << "abc "
                                                 << "   "
                                                 << "abc ";
    QTest::addRow("empty field") << ""
                                 << " x^2 "
                                 << "[[math:x^2]]";
    // A field of blanks counts as empty when choosing whether to add a line feed, yet its two
    // blanks are kept in front of the marker.
    QTest::addRow("blank field kept, no line feed") << "  "
                                                    << "x"
                                                    << "  [[math:x]]";
    // The blank after "Solve" also stays; the field is never trimmed here, only the formula is.
    QTest::addRow("after text") << "Solve "
                                << "\\sqrt{2}"
                                << "Solve \n[[math:\\sqrt{2}]]";
  }
  void appendFormula() {
    QFETCH(QString, field);
    QFETCH(QString, latex);
    QFETCH(QString, result);
    QCOMPARE(QR::appendFormula(field, latex), result);
  }
};

// These functions need no graphical application, so the variant with a core application object is
// enough.
QTEST_GUILESS_MAIN(TestQuestionRecord)
#include "tst_question_record.moc"
