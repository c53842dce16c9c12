/*
 * Drives the question editor page through its real widgets against an in-memory backend and
 * compares what the user sees and what reaches the questions table with exact expected values.
 * Each test opens the editor through a navigator, with or without a stored row, edits fields by
 * object name, saves or leaves, and then waits for the page's closing result or a snack message.
 * The page host, the file picker and the last closing result are shared by the helpers, so the
 * host has to be set up before a page is opened. Waiting comes before reading, because uploads,
 * saves and dialogs finish in later turns of the event loop.
 */
#include "app/core/widgets/network_image.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/assessments/presentation/math_editor_dialog.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/features/assessments/presentation/question_editor_page.h"
#include "platform/math/tex_math.h"
#include "tests/support/fake_picker.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Shown when a delete would leave fewer than two rows. It differs from the texts that a save gives
// for a loaded row with too few entries, so the two refusals can be told apart.
const QString kTwoAtLeast = QStringLiteral("يجب أن يحتوي السؤال على خيارين على الأقل.");

// Draws a 360 by 200 picture and encodes it to PNG in memory, so the upload tests need no file on
// disk and the page gets bytes it can really decode and show.
QByteArray pngBytes() {
  QImage image(360, 200, QImage::Format_RGB32);
  image.fill(QColor(0xE3, 0xF2, 0xFD));
  QPainter painter(&image);
  painter.setPen(QPen(Qt::darkCyan, 4));
  painter.drawEllipse(QRect(110, 30, 140, 140));
  painter.drawLine(40, 100, 320, 100);
  // The painter has to let go of the image before the image is encoded; drawing still under way
  // would otherwise overlap the save.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Rows with picture links, written "@/name" for "https://example.test/name" (the meta-object compiler
// reads a "//" inside a raw string as the start of a comment).
QString withLinks(const char* json) {
  // The replacement hits each "@/" in the text, so a row passed through here must not hold that
  // pair of characters for another purpose.
  return QString::fromUtf8(json).replace(QStringLiteral("@/"), QStringLiteral("https://example.test/"));
}
// The "\n" is two characters in the raw string and becomes a line break when the JSON is parsed.
// The row therefore holds words, then a picture marker on a line of its own.
const char* kOldPictureRow = R"({"id": "q1", "question_text": "words\n[[image:@/old.png]]", "question_type": "essay"})";
// The values differ from the form's defaults (2.5 points, inactive, easy), so a field that was not
// loaded would show up as a changed column after saving. The second option has no words but a
// picture, and the doubled backslashes become single ones once the JSON is parsed.
const char* kMultipleChoiceWithPictures = R"({"id": "q1", "question_bank_id": "b1",
        "question_text": "ما قيمة [[math:\\sqrt{4}]]؟\n[[image:@/q.png]]",
        "question_type": "multiple_choice",
        "options": [{"text": "2", "isCorrect": true}, {"text": "", "isCorrect": false, "imageUrl": "@/o.png"},
                    {"text": "[[math:\\pi]]", "isCorrect": false}],
        "correct_answer": 0, "points": 2.5, "sort_order": 0, "is_active": false, "difficulty": "easy",
        "explanation": "لأن [[math:2^2=4]]"})";
// Has no words around the picture marker and false as its answer. Since a row without an answer
// opens on true, false proves that the stored answer was read.
const char* kPictureOnlyTrueFalse = R"({"id": "q1", "question_bank_id": "b1",
        "question_text": "[[image:@/only.png]]", "question_type": "true_false", "options": null,
        "correct_answer": false, "points": 3.0, "sort_order": 0, "is_active": true, "difficulty": "hard",
        "explanation": ""})";

// Types text as the keyboard does, one key event per character (any script; keyClicks takes
// only Latin letters).
void typeChars(QWidget* widget, const QString& text) {
  // The events go straight to the widget with key code 0, so it can act on the text alone.
  // Iteration is by UTF-16 unit: a character outside the basic plane would arrive as two halves,
  // which the Arabic and Latin texts used here avoid.
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace

// One object serves the whole run, and QtTest calls init and cleanup around each test and each
// data row. The host and picker are therefore new every time, while the other fields live on and
// are set again by open.
class TstQuestionEditorPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The app gets the same object through setFilePicker, so a test can decide here what the next
  // file choice returns (files), make it wait (hold), and read what the page asked for (asked).
  std::shared_ptr<FakePicker> picker;
  // Empty while the editor is open. After a save it holds true; after leaving without one it holds
  // an invalid QVariant, so has_value tells whether the page closed and the value tells how.
  std::optional<QVariant> closedWith;
  // Number of the latest push. It is not reset between tests, so a late result from an earlier
  // page carries a lower number and cannot be taken for the current one.
  int pushes = 0;

  // Only the page opened last reports how it was closed.
  QCoro::Task<> pushAndAwait(QWidget* page, int id) {
    // Suspends until the pushed page is closed. The comparison comes after the wait on purpose: if
    // a second open has raised pushes to 2 meanwhile, the first push resumes with id 1 and leaves
    // closedWith alone.
    QVariant result = co_await host->navigator.push(page);
    if (id == pushes) closedWith = result;
  }
  // Puts a blank widget in place, clears the previous result and pushes a new editor, returning
  // once it is the current page. Without a row the editor starts a new question; with one it edits
  // that row. A test may call this more than once, and the latest page is the one reported.
  QuestionEditorPage* open(std::optional<Json> row = std::nullopt) {
    host->show(new QWidget);
    closedWith.reset();
    std::optional<Held<QuestionRow>> question;
    if (row) question.emplace(*row);
    auto* page = new QuestionEditorPage(host->app(), QStringLiteral("c1"), QStringLiteral("Algebra"), question);
    tx::detach(pushAndAwait(page, ++pushes), "push editor");
    // QTRY_VERIFY leaves the enclosing function with a plain return, which a function returning a
    // pointer cannot compile, hence the void lambda. On a timeout the test is marked as failed,
    // yet the page is still returned.
    [&] { QTRY_VERIFY(host->page() == page); }();
    return page;
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return host->find<T>(name);
  }
  QPlainTextEdit* field(const QString& name) const { return find<QPlainTextEdit>(name); }
  // Collects the rows afresh on every call, because adding, deleting or changing the type replaces
  // or hides them. Hidden rows are left out, which is why a true/false question counts none.
  // Sorting uses the laid-out y position, so events must be processed after a change before an
  // index can be relied on.
  QList<QWidget*> optionRows() const {
    QList<QWidget*> out;
    for (QWidget* row : host->page()->findChildren<QWidget*>(QStringLiteral("optionRow")))
      if (row->isVisibleTo(host->page())) out << row;
    // Rows in the order they stand, top to bottom.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
  }
  // The index is the row's place on screen, counted from 0, and has to be below
  // optionRows().size(), since at() does not accept anything beyond the list.
  QPlainTextEdit* optionField(int i) const {
    return optionRows().at(i)->findChild<QPlainTextEdit*>(QStringLiteral("optionField"));
  }
  QRadioButton* optionMark(int i) const {
    return optionRows().at(i)->findChild<QRadioButton*>(QStringLiteral("correctMark"));
  }
  // Picks the type by its stored value rather than its Arabic caption. A value that is not in the
  // box fails the check and returns from this helper alone; the calling test runs on, already
  // marked as failed.
  void chooseType(const QString& value) {
    auto* box = find<QComboBox>(QStringLiteral("questionTypeBox"));
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the signal
    // is sent by hand to reach a page that listens for it.
    emit box->activated(index);
    QCoreApplication::processEvents();
  }
  // Returns as soon as the button has been tapped. The request runs later, so callers wait for
  // closedWith, a snack message or the button being enabled again.
  void save() { QVERIFY(tap(find(QStringLiteral("saveButton")))); }
  // Counts inserts and updates of questions together; creating a question bank does not add to it.
  // Tests of refused or abandoned forms expect 0.
  int writes() const {
    return requestCount(host->backend, QStringLiteral("/rest/v1/questions"), QStringLiteral("POST")) +
           requestCount(host->backend, QStringLiteral("/rest/v1/questions"), QStringLiteral("PATCH"));
  }
  // Gives a null value when no such request was made, so a comparison with an expected body then
  // fails instead of reading from an empty list.
  Json lastBody(const QString& method) const {
    const auto requests = host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), method);
    return requests.isEmpty() ? Json() : requests.last().json();
  }
  // Fills rows from the top and leaves the rest alone: an empty list changes nothing, which lets
  // stored options stay as loaded. The list must not be longer than the visible rows.
  void fillOptions(const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) optionField(i)->setPlainText(texts[i]);
  }
  // Taps the button and pumps events until the dialog is up. Callers check the pointer before use,
  // as a button that cannot be tapped gives null. The search is below the page, so a dialog from
  // an earlier call has to be destroyed first.
  MathEditorDialog* openMathEditor(const QString& buttonName) {
    QWidget* button = find(buttonName);
    if (!tap(button)) return nullptr;
    MathEditorDialog* dialog = nullptr;
    // None found in time: the caller's check of the dialog fails.
    (void)QTest::qWaitFor(
        [&] { return (dialog = host->page()->findChild<MathEditorDialog*>()) && dialog->isVisible(); });
    return dialog;
  }
  QPushButton* token(MathEditorDialog* dialog, const QString& label) const {
    return buttonWithText<QPushButton>(dialog, label, QStringLiteral("mathToken"));
  }
  Json row(const char* json) const { return Json::parse(json); }
  // Stores the question together with the bank "b1" that the test rows name, owned by the
  // signed-in teacher in course c1, so that an update finds a complete set of related rows.
  void addQuestionRow(const Json& question) {
    host->addRows(Json{
        {"question_bank",
         Json::array({{{"id", "b1"}, {"course_id", "c1"}, {"teacher_id", "u-teacher"}, {"title", "بنك الأسئلة"}}})},
        {"questions", Json::array({question})}});
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before each test and data row. The picker, course, bucket and sign-in are all in place
  // before a test opens the page, so the page never starts from a half-prepared backend.
  void init() {
    host = std::make_unique<PageHost>();
    picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    host->addRows(R"({"courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}]})");
    host->backend.storage().createBucket(QStringLiteral("question-media"), true);
    host->signInAs(Role::Teacher);
  }
  // Takes the host down here rather than in the next init, so pages from one test are gone before
  // a new backend is built.
  void cleanup() { host.reset(); }

  // Pins the state of an untouched new question, including its Arabic captions. Other tests lean
  // on these defaults: four blank options, the first one marked, one point.
  void newQuestionOpensWithDefaults() {
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("إضافة سؤال"));
    QCOMPARE(textIn(host->page(), QStringLiteral("headerTitle")), QStringLiteral("إضافة سؤال جديد"));
    QCOMPARE(textIn(host->page(), QStringLiteral("headerCourse")), QStringLiteral("Algebra"));
    QCOMPARE(find<QComboBox>(QStringLiteral("questionTypeBox"))->currentData().toString(),
             QStringLiteral("multiple_choice"));
    QCOMPARE(textIn(host->page(), QStringLiteral("typeLabel")), QStringLiteral("اختيار من متعدد"));
    QCOMPARE(find<QLineEdit>(QStringLiteral("pointsField"))->text(), QStringLiteral("1"));
    QCOMPARE(find<QComboBox>(QStringLiteral("difficultyBox"))->currentText(), QStringLiteral("متوسط"));
    // A new question is always stored active: the switch is offered when editing only.
    QVERIFY(!find(QStringLiteral("activeSwitch"))->isVisibleTo(host->page()));
    QCOMPARE(optionRows().size(), 4);
    // Captions count from 1 while indexes count from 0, so row 0 carries number 1. Row 0 is also
    // the one expected to be marked.
    for (int i = 0; i < 4; ++i) {
      QVERIFY(optionField(i)->toPlainText().isEmpty());
      QCOMPARE(optionMark(i)->isChecked(), i == 0);
      QCOMPARE(textIn(optionRows().at(i), QStringLiteral("optionLabel")), QStringLiteral("الخيار %1").arg(i + 1));
    }
    QCOMPARE(find<QPushButton>(QStringLiteral("saveButton"))->text(), QStringLiteral("إضافة السؤال"));
    QCOMPARE(find<QPushButton>(QStringLiteral("questionImageButton"))->text(), QStringLiteral("اختيار صورة"));
    QVERIFY(!find(QStringLiteral("removeQuestionImageButton"))->isVisibleTo(host->page()));
    QCOMPARE(field(QStringLiteral("questionTextField"))->placeholderText(),
             QStringLiteral("اكتب نص السؤال هنا...\nلإدراج معادلة استخدم زر \"إدراج معادلة\"."));
    QCOMPARE(textIn(find(QStringLiteral("questionTextPreview")), QStringLiteral("previewHint")),
             QStringLiteral("ستظهر معاينة المعادلات هنا عند إدراجها."));
  }

  // Each row is a form with one reason to be refused, while the rest is acceptable, so the message
  // shown can be traced to that reason. An empty type keeps the type the page opened with, and an
  // empty option list keeps the options it opened with.
  void refusesWhatCannotBeSaved_data() {
    QTest::addColumn<QString>("stored");  // a row to edit; empty for a new question
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QStringList>("optionTexts");
    QTest::addColumn<QString>("where");  // the field's error label, or "snack"
    QTest::addColumn<QString>("expected");
    const QStringList filled = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    const QString text = QStringLiteral("كم يساوي 2+2؟");
    // Three spaces stand for a missing text: words are trimmed before they are judged, and no
    // picture is attached to make up for them.
    QTest::addRow("no text, no picture") << QString() << QString() << QStringLiteral("   ") << QStringLiteral("1")
                                         << filled << QStringLiteral("questionTextError")
                                         << QStringLiteral("يرجى كتابة نص السؤال أو إرفاق صورة للسؤال.");
    // Besides zero, negative and unreadable input, these include spellings that some number
    // parsers accept: NaN, which compares false with everything, Infinity, and 1e999, which is
    // beyond the range of a double.
    for (const char* points : {"0", "-2", "abc", "", "NaN", "Infinity", "1e999"})
      QTest::addRow("points '%s'", points) << QString() << QString() << text << QString::fromLatin1(points) << filled
                                           << QStringLiteral("pointsError") << QStringLiteral("أدخل درجة أكبر من صفر");
    // The second option is a single space, so a check for an empty string alone would let it
    // through.
    QTest::addRow("empty option") << QString() << QString() << text << QStringLiteral("1")
                                  << QStringList{QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("3"),
                                                 QStringLiteral("4")}
                                  << QStringLiteral("snack") << QStringLiteral("يرجى كتابة جميع الخيارات.");
    // Two correct marks come from a stored row, because tapping one mark on the page clears the
    // other. The option list is left empty to keep the loaded marks.
    QTest::addRow("two marked") << QStringLiteral(
                                       R"({"id": "q1", "question_text": "x", "question_type": "multiple_choice",
        "options": [{"text": "a", "isCorrect": true}, {"text": "b", "isCorrect": true}], "correct_answer": 0})")
                                << QString() << text << QStringLiteral("1") << QStringList() << QStringLiteral("snack")
                                << QStringLiteral("يجب تحديد إجابة صحيحة واحدة فقط.");
    // A lone option also has to be loaded, since the page refuses to delete below two rows. The
    // ordering row that follows does the same for items and expects its own wording.
    QTest::addRow("one option") << QStringLiteral(
                                       R"({"id": "q1", "question_text": "x", "question_type": "multiple_choice",
        "options": [{"text": "a", "isCorrect": true}], "correct_answer": 0})")
                                << QString() << text << QStringLiteral("1") << QStringList() << QStringLiteral("snack")
                                << QStringLiteral("أضف خيارين على الأقل.");
    QTest::addRow("one item") << QStringLiteral(R"({"id": "q1", "question_text": "x", "question_type": "ordering",
        "options": [{"text": "a", "isCorrect": true}], "correct_answer": ["a"]})")
                              << QString() << text << QStringLiteral("1") << QStringList() << QStringLiteral("snack")
                              << QStringLiteral("أضف عنصرين على الأقل للترتيب.");
    QTest::addRow("blank item") << QString() << QStringLiteral("ordering") << text << QStringLiteral("1")
                                << QStringList{QStringLiteral("1"), QStringLiteral("2"), QString(), QStringLiteral("4")}
                                << QStringLiteral("snack") << QStringLiteral("يرجى كتابة جميع عناصر الترتيب.");
    QTest::addRow("no model answer") << QString() << QStringLiteral("short_answer") << text << QStringLiteral("1")
                                     << QStringList() << QStringLiteral("snack")
                                     << QStringLiteral("اكتب الإجابة النموذجية.");
  }
  // Applies the row to a freshly opened form and saves. The type is chosen before the fields are
  // filled, because the choice decides which option rows are visible to fillOptions.
  void refusesWhatCannotBeSaved() {
    QFETCH(QString, stored);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, points);
    QFETCH(QStringList, optionTexts);
    QFETCH(QString, where);
    QFETCH(QString, expected);
    open(stored.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(stored.toStdString())));
    if (!type.isEmpty()) chooseType(type);
    field(QStringLiteral("questionTextField"))->setPlainText(text);
    find<QLineEdit>(QStringLiteral("pointsField"))->setText(points);
    fillOptions(optionTexts);
    save();
    QCoreApplication::processEvents();
    // Problems of the text and points fields appear in a label beside the field, the others in a
    // snack message. The label branch also requires an empty snack history, so a problem is not
    // reported twice.
    if (where == QLatin1String("snack")) {
      QTRY_COMPARE(tx::SnackBar::currentText(host->page()), expected);
    } else {
      QCOMPARE(textIn(host->page(), where), expected);
      QVERIFY(find(where)->isVisibleTo(host->page()));
      QVERIFY(tx::SnackBar::history().isEmpty());
    }
    // A request that should not happen cannot be waited for, so the test gives a late one 20 ms to
    // turn up before counting.
    QTest::qWait(20);
    QCOMPARE(writes(), 0);
    QCOMPARE(host->page()->objectName(), QStringLiteral("QuestionEditorPage"));
  }

  // Saves the first question of a course that has no bank yet and follows both requests: one bank
  // is inserted, then the question with that bank's id. A second question then has to reuse the
  // bank.
  void newMultipleChoiceQuestionCreatesTheBankFirst() {
    open();
    // The spaces around the question, the second option and the explanation are there to be
    // trimmed; the expected body further down has none of them.
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("  عاصمة فلسطين؟  "));
    fillOptions({QStringLiteral("القدس"), QStringLiteral(" حيفا "), QStringLiteral("يافا"), QStringLiteral("عكا")});
    // Marking the third option must unmark the first. In the saved body this appears twice:
    // isCorrect is true at index 2, and correct_answer is 2.
    QVERIFY(tap(optionMark(2)));
    QCOMPARE(optionMark(0)->isChecked(), false);
    find<QLineEdit>(QStringLiteral("pointsField"))->setText(QStringLiteral("2.5"));
    auto* difficulty = find<QComboBox>(QStringLiteral("difficultyBox"));
    difficulty->setCurrentIndex(difficulty->findData(QStringLiteral("hard")));
    emit difficulty->activated(difficulty->currentIndex());
    field(QStringLiteral("explanationField"))->setPlainText(QStringLiteral(" لأنها العاصمة "));
    save();
    QTRY_VERIFY(closedWith.has_value());
    QCOMPARE(*closedWith, QVariant(true));
    QVERIFY(snackTexts().contains(QStringLiteral("تمت إضافة السؤال بنجاح.")));

    const auto banks = host->backend.requestsTo(QStringLiteral("/rest/v1/question_bank"), QStringLiteral("POST"));
    QCOMPARE(banks.size(), 1);
    // Comparing the serialized text is stricter than comparing values: it also shows whether a
    // number was sent as 1.0 or as 1.
    QCOMPARE(banks.first().json().dump(),
             Json::parse(R"({"course_id": "c1", "teacher_id": "u-teacher", "title": "بنك الأسئلة",
                                                          "description": null})")
                 .dump());
    // The backend hands out the id, so it is read back from the stored bank. The QString copies
    // the characters before the temporary std::string ends with the statement, so the pointer from
    // c_str is not kept.
    const QString bankId = host->backend.db()
                               .rowsWhere(QStringLiteral("question_bank"), QStringLiteral("course_id"), "c1")
                               .first()["id"]
                               .get<std::string>()
                               .c_str();
    Json expected = Json::parse(R"({"question_bank_id": "", "exam_id": null, "question_text": "عاصمة فلسطين؟",
        "question_type": "multiple_choice",
        "options": [{"text": "القدس", "isCorrect": false}, {"text": "حيفا", "isCorrect": false},
                    {"text": "يافا", "isCorrect": true}, {"text": "عكا", "isCorrect": false}],
        "correct_answer": 2, "points": 2.5, "sort_order": 0, "is_active": true, "difficulty": "hard",
        "explanation": "لأنها العاصمة"})");
    expected["question_bank_id"] = bankId.toStdString();
    QCOMPARE(lastBody(QStringLiteral("POST")).dump(), expected.dump());

    // The next question goes into the same bank.
    open();
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("سؤال ثان"));
    chooseType(QStringLiteral("true_false"));
    save();
    QTRY_VERIFY(closedWith.has_value());
    // The count covers both saves, as the host is the same: 1 means that the second save inserted
    // no further bank.
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/question_bank"), QStringLiteral("POST")).size(), 1);
    const Json second = lastBody(QStringLiteral("POST"));
    QVERIFY(second["options"].is_null());
    // The answer is the JSON boolean true and not the text "true", and it is saved without the
    // test touching the choice. Options are null for this type, not an empty list.
    QVERIFY(second["correct_answer"] == Json(true));
    QCOMPARE(second["points"].dump(), std::string("1.0"));
  }

  // Follows a picture and a formula from their dialogs into the stored text. Both live inside
  // question_text as markers, so the test checks the markers' order and line breaks as well as the
  // widgets that show them.
  void savedTextCarriesPictureAndFormula() {
    QuestionEditorPage* page = open();
    // The files are set before the tap because the picker is asked as a result of it. The capital
    // extension matters: the stored name has to end in a lower-case ".png".
    picker->files = QList<tx::PickedFile>{tx::PickedFile{QStringLiteral("Figure.PNG"), pngBytes()}};
    QVERIFY(tap(find(QStringLiteral("questionImageButton"))));
    // The caption changes once a picture is attached, which makes it the sign that picking and
    // uploading are over.
    QTRY_COMPARE(find<QPushButton>(QStringLiteral("questionImageButton"))->text(), QStringLiteral("تغيير الصورة"));
    QVERIFY(find<QPushButton>(QStringLiteral("questionImageButton"))->isEnabled());
    const QStringList stored = host->backend.storage().objectNames(QStringLiteral("question-media"));
    QCOMPARE(stored.size(), 1);
    // The object path is the teacher's id, the course id and a 36-character name of hex digits and
    // dashes. Nothing of "Figure" remains, so two files with the same name do not compete for one
    // path.
    QVERIFY2(QRegularExpression(QStringLiteral("^u-teacher/c1/[0-9a-f-]{36}\\.png$")).match(stored.first()).hasMatch(),
             qPrintable(stored.first()));
    auto* picture = find<NetworkImage>(QStringLiteral("questionImage"));
    QTRY_COMPARE(picture->state(), NetworkImage::State::Shown);
    const QString link = picture->link();
    QVERIFY(link.endsWith(QStringLiteral("/storage/v1/object/public/question-media/") + stored.first()));

    // A formula from the math editor goes on its own line after the words.
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("بسّط:"));
    MathEditorDialog* dialog = openMathEditor(QStringLiteral("questionTextMathButton"));
    QVERIFY(dialog);
    // The spaces around the formula are trimmed on insertion. Since the field already has words, a
    // line break goes before the marker, and the cursor ends after it, ready for more typing.
    dialog->field()->setPlainText(QStringLiteral("  x^{2} + \\frac{1}{2}  "));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("insertFormulaButton"))));
    QTRY_COMPARE(field(QStringLiteral("questionTextField"))->toPlainText(),
                 QStringLiteral("بسّط:\n[[math:x^{2} + \\frac{1}{2}]]"));
    QCOMPARE(field(QStringLiteral("questionTextField"))->textCursor().position(),
             field(QStringLiteral("questionTextField"))->toPlainText().size());
    // The words are not typeset: one formula in the text gives exactly one formula view, which
    // holds the TeX without the marker around it.
    auto views =
        find(QStringLiteral("questionTextPreview"))->findChildren<tx::math::MathView*>(QStringLiteral("formulaView"));
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.first()->tex(), QStringLiteral("x^{2} + \\frac{1}{2}"));
    QCOMPARE(views.first()->fontSize(), 22.0);
    fillOptions({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    QCoreApplication::processEvents();
    // The picture, the words and the typeset formula in view.
    auto* scroll = find<QScrollArea>(QStringLiteral("questionEditorScroll"));
    // Events were processed just before, so the card's position is up to date. It is converted to
    // the scrolled content's coordinates and moved up by 12 pixels, leaving a small gap above the
    // card in the picture.
    scroll->verticalScrollBar()->setValue(
        find(QStringLiteral("questionTextCard"))->mapTo(scroll->widget(), QPoint()).y() - 12);
    QVERIFY(saveScreenshot(page, QStringLiteral("question_editor")));
    save();
    QTRY_VERIFY(closedWith.has_value());
    // The field shows words and formula without the picture's marker; the marker is joined on at
    // saving, on a last line of its own.
    QCOMPARE(QString::fromStdString(lastBody(QStringLiteral("POST"))["question_text"].get<std::string>()),
             QStringLiteral("بسّط:\n[[math:x^{2} + \\frac{1}{2}]]\n[[image:") + link + QStringLiteral("]]"));

    // A picture alone is stored as its marker alone.
    open();
    picker->files = QList<tx::PickedFile>{tx::PickedFile{QStringLiteral("a.jpg"), pngBytes()}};
    QVERIFY(tap(find(QStringLiteral("questionImageButton"))));
    QTRY_VERIFY(!find<NetworkImage>(QStringLiteral("questionImage"))->link().isEmpty());
    const QString second = find<NetworkImage>(QStringLiteral("questionImage"))->link();
    chooseType(QStringLiteral("essay"));
    save();
    QTRY_VERIFY(closedWith.has_value());
    const Json body = lastBody(QStringLiteral("POST"));
    // With no words there must be no line break in front of the marker, and a picture alone is
    // enough for the question to be accepted.
    QCOMPARE(QString::fromStdString(body["question_text"].get<std::string>()),
             QStringLiteral("[[image:") + second + QStringLiteral("]]"));
    // An essay whose answer field was left blank stores an empty string, not null.
    QVERIFY(body["correct_answer"] == Json(""));
  }

  // An unset file list stands for a cancelled dialog, which is silent. A file with empty bytes
  // stands for one that could not be read, and this has its own message. The last two have good
  // bytes but a name whose extension is absent or not accepted.
  void pictureProblemsKeepThePreviousLink_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("expected");
    QTest::addRow("cancelled") << QString() << QByteArray() << true << QString();
    QTest::addRow("unreadable") << QStringLiteral("a.png") << QByteArray() << false
                                << QStringLiteral("تعذر قراءة ملف الصورة. حاول اختيار الصورة مرة أخرى.");
    QTest::addRow("no dot in the name") << QStringLiteral("picture") << pngBytes() << false
                                        << QStringLiteral("تعذر رفع صورة السؤال: ") + kGeneric;
    QTest::addRow("refused kind") << QStringLiteral("a.bmp") << pngBytes() << false
                                  << QStringLiteral("تعذر رفع صورة السؤال: ") + kGeneric;
  }
  // Starts from a question that already has a picture and makes the replacement fail, then
  // requires the old link to be untouched and nothing to be stored.
  void pictureProblemsKeepThePreviousLink() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cancel);
    QFETCH(QString, expected);
    open(row(withLinks(kOldPictureRow).toUtf8().constData()));
    QCOMPARE(find<NetworkImage>(QStringLiteral("questionImage"))->link(),
             QStringLiteral("https://example.test/old.png"));
    // No value means that the user cancelled, which is different from a list holding a file
    // without content.
    picker->files = cancel ? std::nullopt : std::optional(QList<tx::PickedFile>{tx::PickedFile{name, bytes}});
    QVERIFY(tap(find(QStringLiteral("questionImageButton"))));
    QTRY_VERIFY(find<QPushButton>(QStringLiteral("questionImageButton"))->isEnabled());
    QCOMPARE(picker->asked.size(), 1);
    QCOMPARE(picker->asked.first().allowMultiple, false);
    QVERIFY(picker->asked.first().allowedExtensions.contains(QStringLiteral("png")));
    // The full list is compared, so cancelling has to show no message at all and a failure exactly
    // one.
    QCOMPARE(snackTexts(), expected.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(find<NetworkImage>(QStringLiteral("questionImage"))->link(),
             QStringLiteral("https://example.test/old.png"));
    QVERIFY(host->backend.storage().objectNames(QStringLiteral("question-media")).isEmpty());
  }

  // Checks that an option's picture belongs to a position and not to a row widget, by deleting a
  // row while a picture for a later one is still being chosen.
  void optionPicturesFollowTheirPosition() {
    open();
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("أي شكل دائرة؟"));
    fillOptions({QStringLiteral("a"), QString(), QStringLiteral("c"), QStringLiteral("d")});
    // The second option gets a picture and needs no words then.
    picker->files = QList<tx::PickedFile>{tx::PickedFile{QStringLiteral("circle.png"), pngBytes()}};
    QVERIFY(tap(optionRows().at(1)->findChild<QPushButton*>(QStringLiteral("optionImageButton"))));
    QTRY_COMPARE(optionRows().at(1)->findChild<QPushButton*>(QStringLiteral("optionImageButton"))->text(),
                 QStringLiteral("تغيير صورة الخيار"));
    auto* picture = optionRows().at(1)->findChild<NetworkImage*>(QStringLiteral("optionImage"));
    QTRY_COMPARE(picture->state(), NetworkImage::State::Shown);
    const QString link = picture->link();
    QVERIFY(
        optionRows().at(1)->findChild<QWidget*>(QStringLiteral("removeOptionImageButton"))->isVisibleTo(host->page()));

    // A picture still uploading for the fourth position lands on whatever entry holds it when the
    // upload ends; here the list has become shorter, so it lands nowhere.
    tx::Completer<void> dialogOpen;
    // The picker now waits until the completer is completed, which freezes the fourth option in
    // the middle of choosing. Its button has to be disabled meanwhile, so that a second choice
    // cannot start.
    picker->hold = dialogOpen;
    QVERIFY(tap(optionRows().at(3)->findChild<QPushButton*>(QStringLiteral("optionImageButton"))));
    QCoreApplication::processEvents();
    QVERIFY(!optionRows().at(3)->findChild<QPushButton*>(QStringLiteral("optionImageButton"))->isEnabled());
    // Removes "c" at index 2, so "d" moves from index 3 to 2 and index 3 no longer exists. When
    // the upload for index 3 ends, it must not land on "d" just because that row started it.
    QVERIFY(tap(optionRows().at(2)->findChild<QToolButton*>(QStringLiteral("deleteOptionButton"))));
    QCoreApplication::processEvents();
    dialogOpen.complete();
    // The second upload does reach the bucket, hence two objects, although no option refers to it.
    // The short wait that follows lets the page handle the result before the rows are counted.
    QTRY_COMPARE(host->backend.storage().objectNames(QStringLiteral("question-media")).size(), 2);
    QTest::qWait(20);
    picker->hold.reset();
    QCOMPARE(optionRows().size(), 3);

    save();
    QTRY_VERIFY(closedWith.has_value());
    const Json options = lastBody(QStringLiteral("POST"))["options"];
    // The second option is saved with blank text because it has a picture. The other two have no
    // imageUrl key at all, which also proves that "d" did not receive the late picture.
    QCOMPARE(options.dump(), (Json::array({{{"text", "a"}, {"isCorrect", true}},
                                           {{"text", ""}, {"isCorrect", false}, {"imageUrl", link.toStdString()}},
                                           {{"text", "d"}, {"isCorrect", false}}}))
                                 .dump());
  }

  // Uses one file link and one ftp link, so neither is a web address. Both widgets have to reach
  // the failed state and show their own wording, one for the question and one for the option.
  void picturesOfOtherSchemesAreNotFetched() {
    open(Json{{"id", "q1"},
              {"question_text", "words\n[[image:file:///etc/passwd]]"},
              {"question_type", "multiple_choice"},
              {"options", Json::array({{{"text", "a"}, {"isCorrect", true}, {"imageUrl", "ftp://example.test/a.png"}},
                                       {{"text", "b"}, {"isCorrect", false}}})}});
    auto* question = find<NetworkImage>(QStringLiteral("questionImage"));
    QTRY_COMPARE(question->state(), NetworkImage::State::Failed);
    QCOMPARE(question->text(), QStringLiteral("تعذر عرض صورة السؤال"));
    auto* option = optionRows().at(0)->findChild<NetworkImage*>(QStringLiteral("optionImage"));
    QTRY_COMPARE(option->state(), NetworkImage::State::Failed);
    QCOMPARE(option->text(), QStringLiteral("تعذر عرض صورة الخيار"));
  }

  // One row for each question type, as each keeps its answer in another shape: an index, a list of
  // texts, a boolean or a string. In the ordering row the answer repeats the option texts in
  // order.
  void loadedRowSavesUnchanged_data() {
    QTest::addColumn<QString>("stored");
    QTest::addRow("multiple choice with pictures") << withLinks(kMultipleChoiceWithPictures);
    QTest::addRow("ordering") << QStringLiteral(R"({"id": "q1", "question_bank_id": "b1", "question_text": "رتب",
        "question_type": "ordering",
        "options": [{"text": "ب", "isCorrect": true}, {"text": "أ", "isCorrect": false}],
        "correct_answer": ["ب", "أ"], "points": 1.0, "sort_order": 0, "is_active": true, "difficulty": "medium",
        "explanation": ""})");
    QTest::addRow("true or false") << withLinks(kPictureOnlyTrueFalse);
    QTest::addRow("short answer") << QStringLiteral(R"({"id": "q1", "question_bank_id": "b1", "question_text": "2+2؟",
        "question_type": "short_answer", "options": null, "correct_answer": "[[math:4]]", "points": 1.0,
        "sort_order": 0, "is_active": true, "difficulty": "medium", "explanation": "حساب"})");
    QTest::addRow("essay") << QStringLiteral(R"({"id": "q1", "question_bank_id": "b1", "question_text": "اشرح",
        "question_type": "essay", "options": null, "correct_answer": "نقاط\nالتصحيح", "points": 5.0,
        "sort_order": 0, "is_active": true, "difficulty": "medium", "explanation": ""})");
  }
  // Opens a stored row, saves without editing and expects the same values back. The row is given
  // twice: to the backend, so that the update has a target, and to the page, which fills its
  // fields from it.
  void loadedRowSavesUnchanged() {
    QFETCH(QString, stored);
    const Json original = Json::parse(stored.toStdString());
    addQuestionRow(original);
    open(original);
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("تعديل السؤال"));
    QCOMPARE(find<QPushButton>(QStringLiteral("saveButton"))->text(), QStringLiteral("حفظ التعديلات"));
    QCOMPARE(find<QCheckBox>(QStringLiteral("activeSwitch"))->isChecked(), original["is_active"].get<bool>());
    save();
    QTRY_VERIFY(closedWith.has_value());
    QCOMPARE(*closedWith, QVariant(true));
    QVERIFY(snackTexts().contains(QStringLiteral("تم تعديل السؤال بنجاح.")));
    const auto patches = host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("PATCH"));
    QCOMPARE(patches.size(), 1);
    // The "eq." prefix is the REST filter for equality, so the update is limited to the row with
    // id q1.
    QCOMPARE(patches.first().queryValue(QStringLiteral("id")), QStringLiteral("eq.q1"));
    const Json sent = patches.first().json();
    // Compares the columns that the form edits, as values and not as text. The column name is the
    // failure message, because the macro would otherwise not say which one differed.
    for (const char* column : {"question_text", "question_type", "options", "correct_answer", "points", "difficulty",
                               "explanation", "is_active"})
      QVERIFY2(sent[column] == original[column], column);
  }

  // The option count also selects the check made later: 4 rows are the defaults, 2 come from the
  // stored list, and 0 means a true/false question. The last column is read in the 0 case alone.
  void loadsTheAnswerKeyOfARow_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("trueChosen");
    QTest::addRow("options not a list") << QStringLiteral(R"({"id": "q", "question_text": "x", "options": "oops"})")
                                        << 4 << true;
    // Entries may be bare values instead of objects with a text. The number 7 has to appear in the
    // field as "7".
    QTest::addRow("bare option values") << QStringLiteral(
                                               R"({"id": "q", "question_text": "x", "question_type": "multiple_choice",
        "options": [7, "b"]})") << 2 << true;
    // The answer is the string "False" with a capital letter, which has to be read as false. The
    // next row has no answer, and then true is chosen.
    QTest::addRow("text False") << QStringLiteral(R"({"id": "q", "question_text": "x", "question_type": "true_false",
        "correct_answer": "False"})")
                                << 0 << false;
    QTest::addRow("no answer") << QStringLiteral(R"({"id": "q", "question_text": "x", "question_type": "true_false"})")
                               << 0 << true;
  }
  void loadsTheAnswerKeyOfARow() {
    QFETCH(QString, stored);
    QFETCH(int, options);
    QFETCH(bool, trueChosen);
    open(Json::parse(stored.toStdString()));
    QCOMPARE(optionRows().size(), options);
    if (options == 4) QVERIFY(optionMark(0)->isChecked());
    if (options == 2) QCOMPARE(optionField(0)->toPlainText(), QStringLiteral("7"));
    if (options == 0) QCOMPARE(find<QRadioButton>(QStringLiteral("trueChoice"))->isChecked(), trueChosen);
  }

  // Makes the backend refuse the insert once and checks that the page stays open with the typed
  // values, shows one message and can be saved again.
  void failedSaveKeepsThePageAndItsValues() {
    // Only inserts of questions are answered with an error. Returning no value hands other
    // requests to the normal backend, so creating the bank still works and the failure falls on
    // the second step.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/questions") && r.method == QLatin1String("POST"))
        return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "boom"}});
      return std::nullopt;
    });
    open();
    chooseType(QStringLiteral("short_answer"));
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("سؤال"));
    field(QStringLiteral("shortAnswerField"))->setPlainText(QStringLiteral("جواب"));
    save();
    // The button is usable again when the attempt has ended, which makes it the point from which
    // the message and the fields can be checked.
    QTRY_VERIFY(find<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(snackTexts(), QStringList{QStringLiteral("تعذر حفظ السؤال:\n") + kGeneric});
    QVERIFY(!closedWith.has_value());
    QCOMPARE(host->page()->objectName(), QStringLiteral("QuestionEditorPage"));
    QCOMPARE(field(QStringLiteral("questionTextField"))->toPlainText(), QStringLiteral("سؤال"));
    QCOMPARE(field(QStringLiteral("shortAnswerField"))->toPlainText(), QStringLiteral("جواب"));
    QCOMPARE(find<QPushButton>(QStringLiteral("saveButton"))->text(), QStringLiteral("إضافة السؤال"));
    // A retry goes through once the backend answers again.
    host->backend.setInterceptor({});
    save();
    QTRY_VERIFY(closedWith.has_value());
  }

  void optionsKeepAtLeastTwo_data() {
    QTest::addColumn<QString>("type");
    QTest::addRow("choices") << QStringLiteral("multiple_choice");
    QTest::addRow("items") << QStringLiteral("ordering");
  }
  // Deletes down to two rows, tries to go further from either row, then adds one. It runs for
  // choices and ordering items, which share the limit and the refusal text but not the caption's
  // first word.
  void optionsKeepAtLeastTwo() {
    QFETCH(QString, type);
    open();
    chooseType(type);
    fillOptions({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    // Removing index 1 takes away "b", and removing index 0 then takes away "a", so "c" and "d"
    // remain and "c" is now first. Events are processed after each tap so that the next lookup
    // sees the new positions.
    QVERIFY(tap(optionRows().at(1)->findChild<QToolButton*>(QStringLiteral("deleteOptionButton"))));
    QCoreApplication::processEvents();
    QVERIFY(tap(optionRows().at(0)->findChild<QToolButton*>(QStringLiteral("deleteOptionButton"))));
    QCoreApplication::processEvents();
    QCOMPARE(optionRows().size(), 2);
    QCOMPARE(optionField(0)->toPlainText(), QStringLiteral("c"));
    QVERIFY(snackTexts().isEmpty());
    for (int i : {0, 1}) {
      QVERIFY(tap(optionRows().at(i)->findChild<QToolButton*>(QStringLiteral("deleteOptionButton"))));
      QCoreApplication::processEvents();
      QCOMPARE(optionRows().size(), 2);
      QCOMPARE(tx::SnackBar::currentText(host->page()), kTwoAtLeast);
    }
    // The remaining second row began as number 4 and must now be called 2, so captions follow the
    // position and not the order of creation.
    const QString prefix = type == QLatin1String("ordering") ? QStringLiteral("العنصر ") : QStringLiteral("الخيار ");
    QCOMPARE(textIn(optionRows().at(1), QStringLiteral("optionLabel")), prefix + QStringLiteral("2"));
    QVERIFY(tap(find(QStringLiteral("addOptionButton"))));
    QCoreApplication::processEvents();
    QCOMPARE(optionRows().size(), 3);
    QVERIFY(optionField(2)->toPlainText().isEmpty());
  }

  // Switches away from true/false and back after choosing false. A new question returns to true,
  // while an edited one keeps the choice, so a look at other types does not undo work on a stored
  // question.
  void trueFalseAnswerResetsOnlyForANewQuestion() {
    open();
    chooseType(QStringLiteral("true_false"));
    QVERIFY(find<QRadioButton>(QStringLiteral("trueChoice"))->isChecked());
    QVERIFY(tap(find(QStringLiteral("falseChoice"))));
    chooseType(QStringLiteral("essay"));
    chooseType(QStringLiteral("true_false"));
    QVERIFY(find<QRadioButton>(QStringLiteral("trueChoice"))->isChecked());

    // The stored answer is true and false is tapped. Ending on false shows that switching restores
    // neither the default nor the stored value.
    open(row(R"({"id": "q1", "question_text": "x", "question_type": "true_false", "correct_answer": true})"));
    QVERIFY(tap(find(QStringLiteral("falseChoice"))));
    chooseType(QStringLiteral("essay"));
    chooseType(QStringLiteral("true_false"));
    QVERIFY(find<QRadioButton>(QStringLiteral("falseChoice"))->isChecked());
  }

  // Walks through the formula dialog: tokens inserted at the cursor and over a selection, the live
  // preview, blank input, cancelling, and insertion into an option instead of the question.
  void mathEditorInsertsTokens() {
    QuestionEditorPage* page = open();
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("قبل"));
    MathEditorDialog* dialog = openMathEditor(QStringLiteral("questionTextMathButton"));
    QVERIFY(dialog);
    QCOMPARE(dialog->width(), 760);
    QCOMPARE(dialog->findChildren<QPushButton*>(QStringLiteral("mathToken")).size(), 43);
    auto* insert = dialog->findChild<QPushButton*>(QStringLiteral("insertFormulaButton"));
    auto* preview = dialog->findChild<QWidget*>(QStringLiteral("latexPreview"));
    QVERIFY(!insert->isEnabled());
    QVERIFY(!preview->isVisibleTo(dialog));

    // The inserted snippet is \text{ with 6 characters, two Arabic letters and a closing brace, so
    // the cursor ends at 6 + 2 + 1 = 9.
    QVERIFY(tap(token(dialog, QStringLiteral("جا"))));
    QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("\\text{جا}"));
    QCOMPARE(dialog->field()->textCursor().position(), 9);
    // This token adds just the exponent, which attaches to what stands before the cursor; the
    // letter on its caption is not inserted.
    QVERIFY(tap(token(dialog, QStringLiteral("س²"))));
    QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("\\text{جا}^{2}"));
    QVERIFY(tap(token(dialog, QStringLiteral("كسر"))));
    QCOMPARE(dialog->field()->textCursor().position(), dialog->field()->toPlainText().size());
    QVERIFY(!dialog->field()->textCursor().hasSelection());

    // A selected range is replaced, the cursor right after the snippet.
    dialog->field()->setPlainText(QStringLiteral("a + b = c"));
    QTextCursor c = dialog->field()->textCursor();
    // In "a + b = c" the range from 4 to 5 is the letter b. It is replaced by \theta, 6 characters
    // long, so the cursor moves to 4 + 6 = 10 and the rest of the formula stays.
    c.setPosition(4);
    c.setPosition(5, QTextCursor::KeepAnchor);
    dialog->field()->setTextCursor(c);
    QVERIFY(tap(token(dialog, QStringLiteral("θ"))));
    QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("a + \\theta = c"));
    QCOMPARE(dialog->field()->textCursor().position(), 10);
    QVERIFY(insert->isEnabled());
    QVERIFY(preview->isVisibleTo(dialog));
    auto* view = dialog->findChild<tx::math::MathView*>(QStringLiteral("latexPreviewView"));
    QCOMPARE(view->tex(), QStringLiteral("a + \\theta = c"));
    QCOMPARE(view->fontSize(), 24.0);
    QCoreApplication::processEvents();
    QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("math_editor")));

    // Spaces only: nothing to insert and nothing to preview.
    dialog->field()->setPlainText(QStringLiteral("   \n "));
    QVERIFY(!insert->isEnabled());
    QVERIFY(!preview->isVisibleTo(dialog));

    // Cancelling leaves the question field as it was.
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // Waits until the dialog is destroyed and not just hidden; otherwise the next openMathEditor
    // could find this one again.
    QTRY_VERIFY(!host->page()->findChild<MathEditorDialog*>());
    QCOMPARE(field(QStringLiteral("questionTextField"))->toPlainText(), QStringLiteral("قبل"));

    // An option field receives its formula, on a line of its own only after text.
    dialog = openMathEditor(QStringLiteral("optionMathButton"));
    QVERIFY(dialog);
    QVERIFY(tap(token(dialog, QStringLiteral("π"))));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("insertFormulaButton"))));
    // The option field was empty, so the marker starts at its beginning without a line break. An
    // option without a formula, such as the second one, keeps its preview hidden.
    QTRY_COMPARE(optionField(0)->toPlainText(), QStringLiteral("[[math:\\pi]]"));
    QCOMPARE(optionRows()
                 .at(0)
                 ->findChild<QWidget*>(QStringLiteral("optionPreview"))
                 ->findChildren<tx::math::MathView*>(QStringLiteral("formulaView"))
                 .size(),
             1);
    QCOMPARE(optionRows().at(1)->findChild<QWidget*>(QStringLiteral("optionPreview"))->isVisibleTo(host->page()),
             false);
  }

  // Closes the page from under an open formula dialog that has text in it, and expects an ordinary
  // close without a result or a write.
  void leavingWithTheMathEditorOpenIsSafe() {
    open();
    MathEditorDialog* dialog = openMathEditor(QStringLiteral("questionTextMathButton"));
    QVERIFY(dialog);
    dialog->field()->setPlainText(QStringLiteral("x"));
    host->navigator.pop();
    QTRY_VERIFY(closedWith.has_value());
    QCOMPARE(*closedWith, QVariant());
    // Widgets given to deleteLater are destroyed here, inside the test, so anything that still
    // used the page or its dialog would fail in this test and not in a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(writes(), 0);
  }

  // Leaving with a typed draft asks first; staying keeps the draft, leaving drops it. An untouched
  // form, or one typed back to what it opened with, is left at once.
  void leavingWithADraftAsks_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("leave");
    // The way of leaving is stored as an int because the column has a built-in type that way; the
    // test converts it back. An empty typed text means that the form is not touched.
    QTest::addRow("back button, stay") << int(Leave::BackButton) << "ما ناتج 2+2؟" << true << false;
    QTest::addRow("back button, leave") << int(Leave::BackButton) << "ما ناتج 2+2؟" << true << true;
    QTest::addRow("Esc, stay") << int(Leave::Escape) << "ما ناتج 2+2؟" << true << false;
    QTest::addRow("Esc, leave") << int(Leave::Escape) << "ما ناتج 2+2؟" << true << true;
    QTest::addRow("untouched, Esc") << int(Leave::Escape) << "" << false << true;
    QTest::addRow("untouched, back button") << int(Leave::BackButton) << "" << false << true;
  }
  void leavingWithADraftAsks() {
    QFETCH(int, how);
    QFETCH(QString, typed);
    QFETCH(bool, asks);
    QFETCH(bool, leave);
    QuestionEditorPage* page = open();
    // Turns null when the page is destroyed, so the staying case can check that the page still
    // exists before comparing pointers to it.
    QPointer<QuestionEditorPage> alive(page);
    QVERIFY(!page->hasUnsavedInput());
    if (!typed.isEmpty()) {
      field(QStringLiteral("questionTextField"))->setFocus();
      typeChars(field(QStringLiteral("questionTextField")), typed);
      QVERIFY(page->hasUnsavedInput());
    }
    QVERIFY(leavePage(host->navigator, Leave(how)));
    // With nothing typed the page closes at once, and the test ends here after making sure that no
    // question was left open.
    if (!asks) {
      QTRY_VERIFY(closedWith.has_value());
      QVERIFY(!openDialog(discardDraftName, page));
      return;
    }
    QTRY_VERIFY(openDialog(discardDraftName, page));
    QDialog* question = openDialog(discardDraftName, page);
    QCOMPARE(textIn(question, QStringLiteral("dialogTitle")), QStringLiteral("تجاهل التعديلات؟"));
    QVERIFY(tap(question->findChild<QAbstractButton*>(leave ? QStringLiteral("confirmButton")
                                                            : QStringLiteral("cancelButton"))));
    if (leave) {
      QTRY_VERIFY(closedWith.has_value());
      QCOMPARE(*closedWith, QVariant());
    } else {
      // After the question is gone, a short wait gives a wrongly started close the time to happen;
      // without it the page could still look open.
      QTRY_VERIFY(!openDialog(discardDraftName, page));
      QTest::qWait(20);
      QVERIFY(alive);
      QCOMPARE(host->page(), page);
      QCOMPARE(field(QStringLiteral("questionTextField"))->toPlainText(), typed);
    }
    QCOMPARE(writes(), 0);
  }

  // Typing the draft away again leaves nothing to lose.
  void draftTypedBackIsNotUnsaved() {
    // Compares the form with what it opened with rather than noting that an edit took place: "x"
    // to "xy" is unsaved, and back to "x" is not. The tap at the end shows that the answer choice
    // counts too, not just the text.
    QuestionEditorPage* page = open(row(R"({"id": "q1", "question_text": "x", "question_type": "true_false",
                                            "correct_answer": true, "points": 1})"));
    QVERIFY(!page->hasUnsavedInput());
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("xy"));
    QVERIFY(page->hasUnsavedInput());
    field(QStringLiteral("questionTextField"))->setPlainText(QStringLiteral("x"));
    QVERIFY(!page->hasUnsavedInput());
    tap(find(QStringLiteral("falseChoice")));
    QVERIFY(page->hasUnsavedInput());
  }
};

// Creates a QApplication, which the widgets here need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstQuestionEditorPage)
#include "tst_question_editor_page.moc"
