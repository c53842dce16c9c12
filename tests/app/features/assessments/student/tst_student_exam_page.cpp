#include "app/core/network/network_status_service.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/assessments/data/student_exam_repository.h"
#include "app/features/assessments/presentation/student_exam_page.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QDialog>
#include <QFocusFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Five questions, one of each type, with their answer keys in the backend; the page gets the rows
// without them, as the student's read gives them. Total 8 points.
const char* kQuestions = R"json([
  {"id": "q1", "question_text": "2+2?", "question_type": "multiple_choice", "options": [{"text": "3"}, {"text": "4"}],
   "points": 2, "correct_answer": 1},
  {"id": "q2", "question_text": "The sun is a star.", "question_type": "true_false", "options": null, "points": 1,
   "correct_answer": true},
  {"id": "q3", "question_text": "Capital of France?", "question_type": "short_answer", "options": null, "points": 1.5,
   "correct_answer": "Paris"},
  {"id": "q4", "question_text": "Order the numbers.", "question_type": "ordering",
   "options": [{"text": "one"}, {"text": "two"}, {"text": "three"}], "points": 1, "correct_answer": ["one", "two", "three"]},
  {"id": "q5", "question_text": "Explain.", "question_type": "essay", "options": null, "points": "2.5",
   "correct_answer": "model"}
])json";

QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// The exam x1 of course c1, which the student studies in.
const char* kCourseRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "exams": [{"id": "x1", "course_id": "c1", "title": "Midterm", "is_published": true}]
})json";

struct ExamHost : PageHost {
  tx::ManualClock clock{kNow};
  ExamHost() {
    services = std::make_shared<AppServices>(*client, NetworkStatusService::instance(), launcher, &clock);
    addRows(kCourseRows);
    signInAs(Role::Student);
  }
};

}  // namespace

class TstStudentExamPage : public QObject {
  Q_OBJECT
  std::unique_ptr<ExamHost> host;
  QPointer<StudentExamPage> page;

  JsonList questionRows(bool withKeys = false) const {
    JsonList out;
    for (Json q : Json::parse(kQuestions)) {
      if (!withKeys) q.erase("correct_answer");
      out << q;
    }
    return out;
  }
  // Seeds the questions and an open attempt started `ago` seconds before now, and opens the page
  // over a stand-in home.
  void open(const Json& duration, qint64 ago, bool withQuestions = true, const Json& answers = Json::object()) {
    Json rows = Json::object();
    for (Json q : questionRows(true)) {
      q["exam_id"] = "x1";
      rows["questions"].push_back(q);
    }
    Json attempt = {{"id", "at1"},
                    {"exam_id", "x1"},
                    {"student_id", "u-me"},
                    {"started_at", tx::toStd(iso(kNow.addSecs(-ago)))},
                    {"submitted_at", nullptr},
                    {"answers", answers}};
    rows["exam_attempts"].push_back(attempt);
    host->addRows(rows);
    host->backend.clearRequests();
    Json exam = {{"id", "x1"}, {"title", "Midterm"}, {"duration_minutes", duration}};
    page = new StudentExamPage(host->app(), Held<ExamRow>(exam),
                               HeldRows<QuestionRow>(withQuestions ? questionRows() : JsonList{}), Held<AttemptRow>(attempt));
    QVERIFY(host->showPage(page, true));
  }
  QString text(const QString& name) const { return textIn(page.data(), name); }
  QDialog* dialog(const QString& name) const { return page ? openDialog(name, page.data()) : nullptr; }
  QList<lb::Request> attemptWrites() const { return host->backend.requestsTo("/rest/v1/exam_attempts", "PATCH"); }
  Json storedAttempt() const { return host->backend.db().rowsWhere("exam_attempts", "id", "at1").value(0); }
  // Moves to the question by the navigation bar.
  void goTo(int index) {
    while (page->currentIndex() < index) {
      const int from = page->currentIndex();
      QVERIFY(tap(in<QPushButton>(page, "nextButton")));
      QTRY_VERIFY(page->currentIndex() > from);
    }
  }
  void typeAnswer(const QString& value) {
    auto* field = in<QPlainTextEdit>(page, "answerField");
    QVERIFY(field);
    field->setPlainText(value);
  }
  QString resultText(const QString& name) const { return textIn(dialog("examResultDialog"), name); }

 private slots:
  void initTestCase() { host = std::make_unique<ExamHost>(); }
  void init() {
    tx::setTimeScale(1.0);
    host->client->setRequestTimeout(tx::milliseconds(0));
    host->backend.setInterceptor({});
    host->show(new QWidget);
    host->backend.db().clear("questions");
    host->backend.db().clear("exam_attempts");
    tx::SnackBar::clearHistory();
  }
  void cleanupTestCase() { host.reset(); }

  void formatTime_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("hours") << qint64(3725) << "01:02:05";
    QTest::addRow("one hour") << qint64(3600) << "01:00:00";
    QTest::addRow("under a minute") << qint64(59) << "00:59";
    QTest::addRow("twenty minutes") << qint64(1200) << "20:00";
  }
  void formatTime() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(StudentExamPage::formatTime(seconds), text);
  }

  // The clock belongs to the attempt: the time left is worked out from its start.
  void openingTimeLeft_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<qint64>("ago");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("red");
    QTest::addRow("10 of 30 minutes used") << "30" << qint64(600) << "20:00" << true << false;
    QTest::addRow("a start ahead of the clock adds time") << "30" << qint64(-5) << "30:05" << true << false;
    QTest::addRow("last minute is red") << "30" << qint64(1740) << "01:00" << true << true;
    QTest::addRow("two hours") << "120" << qint64(0) << "02:00:00" << true << false;
    QTest::addRow("duration 0") << "0" << qint64(0) << "بدون حد زمني" << false << false;
    QTest::addRow("negative duration") << "-5" << qint64(0) << "بدون حد زمني" << false << false;
    QTest::addRow("missing duration") << "null" << qint64(0) << "بدون حد زمني" << false << false;
    QTest::addRow("duration 30.5") << "30.5" << qint64(0) << "بدون حد زمني" << false << false;
  }
  void openingTimeLeft() {
    QFETCH(QString, duration);
    QFETCH(qint64, ago);
    QFETCH(QString, chip);
    QFETCH(bool, running);
    QFETCH(bool, red);
    open(Json::parse(duration.toStdString()), ago);
    QCOMPARE(text("timeText"), chip);
    QCOMPARE(page->isTimerRunning(), running);
    QCOMPARE(page->findChild<QFrame*>("timeChip")->property("color").toString(),
             red ? PageKit::red.name() : QColor(0xFF3157D5).name());
    QCOMPARE(text("questionPosition"), QString("السؤال 1 من 5"));
    QCOMPARE(text("answeredCount"), QString("تمت الإجابة: 0/5"));
    QCOMPARE(text("questionPoints"), QString("2 درجة"));
    QVERIFY(!in<QPushButton>(page, "previousButton")->isEnabled());
    QTest::qWait(20);
    QCOMPARE(host->backend.requests().size(), 0);  // nothing submitted at opening
  }

  // Answer controls by type: what a choice stores, and the silent save of the whole map.
  void answering() {
    open(30, 60);
    QVERIFY(tap(in<QRadioButton>(page, "option_1")));
    QTRY_COMPARE(attemptWrites().size(), 1);
    QTRY_VERIFY(!page->isSaving());
    const auto first = attemptWrites().first();
    QCOMPARE(first.queryValue("id"), QString("eq.at1"));
    QCOMPARE(first.queryValue("submitted_at"), QString("is.null"));
    QCOMPARE(QString::fromStdString(first.json()["answers"].dump()), QString(R"({"q1":1})"));
    QCOMPARE(text("answeredCount"), QString("تمت الإجابة: 1/5"));

    goTo(1);
    QVERIFY(tap(in<QRadioButton>(page, "falseOption")));
    QTRY_COMPARE(QString::fromStdString(page->answers().stored().dump()), QString(R"({"q1":1,"q2":false})"));

    goTo(2);
    QTRY_VERIFY(!page->isSaving());
    typeAnswer("  Paris ");
    QCOMPARE(QString::fromStdString(page->answers().stored()["q3"].dump()), QString(R"("  Paris ")"));
    typeAnswer("");
    QCOMPARE(text("answeredCount"), QString("تمت الإجابة: 2/5"));  // an emptied field is no answer
    typeAnswer(" paris");

    // Ordering: the items come in an order that does not give the key away; moving one stores
    // the list of item texts.
    goTo(3);
    QStringList shown;
    for (auto* item : page->findChildren<QFrame*>("orderItem")) shown << item->property("itemText").toString();
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown != QStringList({"one", "two", "three"}));
    QVERIFY(!tx::has(page->answers().stored(), "q4"));
    QVERIFY(tap(in<QToolButton>(page, "moveDown_0")));
    QTRY_VERIFY(page->answers().stored()["q4"].is_array());
    QStringList stored;
    for (const Json& e : page->answers().stored()["q4"]) stored << tx::textOf(e);
    QCOMPARE(stored, (QStringList{shown[1], shown[0], shown[2]}));

    // The essay is written.
    goTo(4);
    QTRY_VERIFY(!page->isSaving());
    typeAnswer("model");
    QVERIFY(in<QPushButton>(page, "finishButton")->isVisible());
    QVERIFY(!in<QPushButton>(page, "nextButton")->isVisible());
    QTRY_VERIFY(!page->isSaving());
    QTRY_COMPARE(QString::fromStdString(storedAttempt()["answers"]["q5"].dump()), QString(R"("model")"));
  }

  // The student submits: the countdown stops at once, each key is read once in question order,
  // then one write carries answers, score, maximum and time; the result shows the figures.
  void manualSubmission() {
    open(30, 600, true, Json::parse(R"({"q1": 1, "q2": false, "q3": " paris ", "q5": "model", "other": 7})"));
    goTo(4);
    QTRY_VERIFY(!page->isSaving());
    host->backend.clearRequests();
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QCOMPARE(textIn(dialog("submitExamDialog"), "dialogTitle"), QString("تسليم الامتحان"));
    QCOMPARE(textIn(dialog("submitExamDialog"), "dialogText"),
             QString("يوجد 1 سؤال بدون إجابة.\n\nهل أنت متأكد من رغبتك في تسليم الامتحان؟"));
    // "مراجعة" goes back to the questions.
    QCOMPARE(in<QPushButton>(dialog("submitExamDialog"), "submitReviewButton")->text(), QString("مراجعة"));
    QVERIFY(tap(in<QPushButton>(dialog("submitExamDialog"), "submitReviewButton")));
    QTRY_VERIFY(!dialog("submitExamDialog"));
    QVERIFY(page->isTimerRunning());
    QCOMPARE(host->backend.requests().size(), 0);
    // With a question left open the question opens on "مراجعة": Enter goes back, it never submits.
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QDialog* gaps = dialog("submitExamDialog");
    QVERIFY(QTest::qWaitForWindowExposed(gaps));
    QCOMPARE(gaps->focusWidget(), static_cast<QWidget*>(in<QPushButton>(gaps, "submitReviewButton")));
    QTest::keyClick(gaps->focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog("submitExamDialog"));
    QVERIFY(page->isTimerRunning());
    QCOMPARE(host->backend.requests().size(), 0);

    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QVERIFY(tap(in<QPushButton>(dialog("submitExamDialog"), "submitConfirmButton")));
    QTRY_VERIFY(!page->isTimerRunning());
    QTRY_VERIFY(dialog("examResultDialog"));
    QStringList traffic;
    for (const auto& r : dataRequests(host->backend)) traffic << r.method + " " + r.path + " " + r.queryValue("id");
    QCOMPARE(traffic, (QStringList{"GET /rest/v1/questions eq.q1", "GET /rest/v1/questions eq.q2",
                                   "GET /rest/v1/questions eq.q3", "GET /rest/v1/questions eq.q4",
                                   "GET /rest/v1/questions eq.q5", "PATCH /rest/v1/exam_attempts eq.at1"}));
    const Json stored = storedAttempt();
    QCOMPARE(stored["score"].get<double>(), 6.0);
    QCOMPARE(stored["max_score"].get<double>(), 8.0);
    QVERIFY(!stored["submitted_at"].is_null());
    QCOMPARE(QString::fromStdString(stored["answers"]["other"].dump()), QString("7"));  // kept, unscored

    QCOMPARE(resultText("dialogTitle"), QString("نتيجة الامتحان"));
    QCOMPARE(resultText("resultScore"), QString("6 / 8"));
    QCOMPARE(resultText("resultPercent"), QString("75.0%"));
    QVERIFY(!in<QLabel>(dialog("examResultDialog"), "resultAutomatic"));
    QCOMPARE(textIn(in<QFrame>(dialog("examResultDialog"), "resultCorrect"), "statCount"), QString("3"));
    QCOMPARE(textIn(in<QFrame>(dialog("examResultDialog"), "resultWrong"), "statCount"), QString("1"));
    QCOMPARE(textIn(in<QFrame>(dialog("examResultDialog"), "resultUnanswered"), "statCount"), QString("1"));
    const auto cards = dialog("examResultDialog")->findChildren<QFrame*>("reviewCard");
    QCOMPARE(cards.size(), 5);
    QCOMPARE(textIn(cards[0], "reviewTitle"), QString("السؤال 1: 2+2?"));
    QCOMPARE(textIn(cards[0], "reviewStatus"), QString("إجابة صحيحة"));
    QCOMPARE(cards[0]->findChild<QLabel*>("reviewStudentAnswer")->property("plainText").toString(), QString("4"));
    QCOMPARE(textIn(cards[0], "reviewPoints"), QString("درجة السؤال: 2 / 2"));
    QCOMPARE(textIn(cards[1], "reviewStatus"), QString("إجابة خاطئة"));
    QCOMPARE(cards[1]->findChild<QLabel*>("reviewStudentAnswer")->property("plainText").toString(), QString("خطأ"));
    QCOMPARE(cards[1]->findChild<QLabel*>("reviewCorrectAnswer")->property("plainText").toString(), QString("صحيح"));
    QCOMPARE(textIn(cards[1], "reviewPoints"), QString("درجة السؤال: 0 / 1"));
    QCOMPARE(textIn(cards[2], "reviewPoints"), QString("درجة السؤال: 1.50 / 1.50"));
    QCOMPARE(textIn(cards[3], "reviewStatus"), QString("لم تتم الإجابة"));
    QCOMPARE(cards[3]->findChild<QLabel*>("reviewCorrectAnswer")->property("plainText").toString(),
             QString("one، two، three"));
    QCOMPARE(textIn(cards[4], "reviewPoints"), QString("درجة السؤال: 2.50 / 2.50"));
    QVERIFY(saveDialogScreenshot(page, dialog("examResultDialog"), "student_exam_result"));

    // Back does nothing now; the one way out is the result's button.
    QVERIFY(host->navigator.requestPop());
    QTest::qWait(30);
    QCOMPARE(host->page(), static_cast<QWidget*>(page.data()));
    QVERIFY(tap(in<QPushButton>(dialog("examResultDialog"), "resultFinishButton")));
    QTRY_VERIFY(!page);
    QCOMPARE(host->navigator.depth(), 1);
  }

  void allAnsweredText() {
    open(30, 0, true, Json::parse(R"({"q1": 0, "q2": true, "q3": "x", "q4": ["a"], "q5": "y"})"));
    QVERIFY(tap(in<QToolButton>(page, "questionNavigatorButton")));
    QTRY_VERIFY(dialog("questionNavigatorSheet"));
    QCOMPARE(textIn(dialog("questionNavigatorSheet"), "navigatorAnswered"), QString("تمت الإجابة على 5 من 5 سؤال"));
    const auto cells = dialog("questionNavigatorSheet")->findChildren<QPushButton*>("navigatorCell");
    QCOMPARE(cells.size(), 5);
    QCOMPARE(cells[0]->property("cellState").toString(), QString("current"));
    QCOMPARE(cells[1]->property("cellState").toString(), QString("answered"));
    QVERIFY(tap(cells[4]));
    QTRY_COMPARE(page->currentIndex(), 4);
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QCOMPARE(textIn(dialog("submitExamDialog"), "dialogText"),
             QString("لقد أجبت على جميع الأسئلة.\n\nهل تريد تسليم الامتحان الآن؟"));
    dialog("submitExamDialog")->reject();
    QTRY_VERIFY(!dialog("submitExamDialog"));
    QVERIFY(!page->isSubmitting());
  }

  // From 60 s down the whole chip is red, its digits too, as the countdown runs into the last
  // minute (the colour change comes from a tick, not from the opening).
  void countdownDigitsTurnRed() {
    tx::setTimeScale(0.02);
    open(2, 58);
    const auto inkOfDigits = [&] {
      auto* digits = in<QLabel>(page, "timeText");
      QCoreApplication::processEvents();
      const QImage picture = digits->grab().toImage();
      int red = 0, blue = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          const QColor c = picture.pixelColor(x, y);
          if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++red;
          if (c.blue() > 150 && c.red() < 110) ++blue;
        }
      return std::pair{red, blue};
    };
    QVERIFY(page->remainingSeconds() > 60);
    auto [red, blue] = inkOfDigits();
    QVERIFY(blue > 0);
    QCOMPARE(red, 0);
    QTRY_VERIFY(page->remainingSeconds() <= 58);
    std::tie(red, blue) = inkOfDigits();
    QVERIFY2(red > 0, "the digits are not red");
    QCOMPARE(blue, 0);
    QVERIFY(saveScreenshot(host->navigator.window(), "student_exam_last_minute"));
  }

  // The whole exam with the keyboard alone. The keyboard starts on the first option, not on the
  // app bar (where Space opened the questions' grid); Tab goes through the options in the order
  // they stand and on to the navigation, each ringed; Space and Enter choose; an ordering item
  // moves with the keyboard following it; the essay is typed and left by Tab; the submit question
  // is answered by Enter.
  void keyboardAlone() {
    open(30, 60);
    QVERIFY(activated(page->window()));
    const auto focused = [] {
      QWidget* w = QApplication::focusWidget();
      return w ? w->objectName() : QString();
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
      QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    // Tab (or Shift+Tab) until the named control has the keyboard; false when it is never reached.
    const auto tabTo = [&](const QString& name, bool back = false) {
      for (int i = 0; i < 20 && focused() != name; ++i) key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      return focused() == name;
    };
    QTRY_COMPARE(focused(), QString("option_0Card"));
    QStringList order{focused()};
    for (int i = 0; i < 4; ++i) {
      key(Qt::Key_Tab);
      order << focused();
    }
    // The disabled "السابق" is no stop; after the navigation, the app bar.
    QCOMPARE(order.mid(0, 3), (QStringList{"option_0Card", "option_1Card", "nextButton"}));
    QVERIFY(order.contains("backButton"));
    QVERIFY(order.contains("questionNavigatorButton"));
    QVERIFY(tabTo("option_1Card"));
    auto* mark = page->window()->findChild<QFocusFrame*>("focusMark");
    QVERIFY(mark && mark->isVisible());
    QCOMPARE(mark->widget()->objectName(), QString("option_1Card"));
    QVERIFY(saveScreenshot(host->navigator.window(), "student_exam_keyboard_ring"));
    key(Qt::Key_Space);
    QTRY_COMPARE(QString::fromStdString(page->answers().stored().dump()), QString(R"({"q1":1})"));
    QVERIFY(!dialog("questionNavigatorSheet"));

    QVERIFY(tabTo("nextButton"));
    key(Qt::Key_Return);
    QTRY_COMPARE(page->currentIndex(), 1);
    QVERIFY(tabTo("falseOptionCard", true));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(QString::fromStdString(page->answers().stored().dump()), QString(R"({"q1":1,"q2":false})"));

    QVERIFY(tabTo("nextButton"));
    key(Qt::Key_Return);
    QTRY_COMPARE(page->currentIndex(), 2);
    QVERIFY(tabTo("answerField", true));
    QTest::keyClicks(QApplication::focusWidget(), "paris");
    QVERIFY(tabTo("nextButton"));
    QCOMPARE(QString::fromStdString(page->answers().stored()["q3"].dump()), QString(R"("paris")"));
    key(Qt::Key_Return);
    QTRY_COMPARE(page->currentIndex(), 3);

    QStringList shown;
    for (auto* item : page->findChildren<QFrame*>("orderItem")) shown << item->property("itemText").toString();
    QVERIFY(tabTo("moveDown_0", true));
    key(Qt::Key_Return);
    QTRY_VERIFY(page->answers().stored()["q4"].is_array());
    QStringList stored;
    for (const Json& e : page->answers().stored()["q4"]) stored << tx::textOf(e);
    QCOMPARE(stored, (QStringList{shown[1], shown[0], shown[2]}));
    // The keyboard followed the item down, on its arrow.
    QCOMPARE(focused(), QString("moveDown_1"));

    QVERIFY(tabTo("nextButton"));
    key(Qt::Key_Return);
    QTRY_COMPARE(page->currentIndex(), 4);
    // On the last question "التالي" gives way to "تسليم الامتحان", and the keyboard goes with it.
    QCOMPARE(focused(), QString("finishButton"));
    QVERIFY(tabTo("answerField", true));
    QTest::keyClicks(QApplication::focusWidget(), "model");
    QVERIFY(tabTo("finishButton"));
    QTRY_VERIFY(!page->isSaving());
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog("submitExamDialog"));
    QVERIFY(activated(dialog("submitExamDialog")));
    QVERIFY(tabTo("submitConfirmButton"));
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog("examResultDialog"));
    QTRY_VERIFY(storedAttempt()["submitted_at"].is_string());
    QVERIFY(tap(in<QPushButton>(dialog("examResultDialog"), "resultFinishButton")));
  }

  // A click on the empty width of an answer's card, away from its mark and text, chooses it.
  void clickAnywhereOnTheCard_data() {
    QTest::addColumn<int>("question");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("stored");
    QTest::addRow("choice") << 0 << "option_1Card"
                            << R"({"q1":1})";
    QTest::addRow("true") << 1 << "trueOptionCard"
                          << R"({"q2":true})";
    QTest::addRow("false") << 1 << "falseOptionCard"
                           << R"({"q2":false})";
  }
  void clickAnywhereOnTheCard() {
    QFETCH(int, question);
    QFETCH(QString, card);
    QFETCH(QString, stored);
    open(30, 60);
    goTo(question);
    QTRY_VERIFY(!page->isSaving());
    host->backend.clearRequests();
    auto* frame = in<QFrame>(page, card);
    QVERIFY(frame);
    QVERIFY(frame->property("choice").toBool());
    QVERIFY(!frame->property("checked").toBool());
    // Right to left, the mark and its text stand at the right; the left end of the card is empty.
    // The press goes to whatever is under the pointer there, as the user's would.
    const QPoint empty(12, frame->height() / 2);
    QWidget* under = frame->childAt(empty) ? frame->childAt(empty) : frame;
    const QPoint at = under->mapFrom(frame, empty);
    QTest::mousePress(under, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(frame->property("pressed").toBool());
    QTest::mouseRelease(under, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(attemptWrites().size(), 1);
    QCOMPARE(QString::fromStdString(attemptWrites().first().json()["answers"].dump()), stored);
    QTRY_VERIFY(!page->isSaving());
    // The question is drawn again with the answer chosen: its card is outlined.
    auto* chosen = in<QFrame>(page, card);
    QVERIFY(chosen->findChild<QRadioButton*>()->isChecked());
    QVERIFY(chosen->property("checked").toBool());
  }

  // The countdown submits once, on the tick that takes it from 1 to 0, even with the navigator
  // sheet open; the result opens above it and still leads out.
  void countdownSubmitsOnce() {
    tx::setTimeScale(0.02);
    open(1, 57, true, Json::parse(R"({"q2": true})"));
    QCOMPARE(text("timeText"), QString("00:03"));
    QVERIFY(tap(in<QToolButton>(page, "questionNavigatorButton")));
    QTRY_VERIFY(dialog("examResultDialog"));
    QVERIFY(dialog("questionNavigatorSheet"));
    QCOMPARE(page->remainingSeconds(), 0);
    QCOMPARE(attemptWrites().size(), 1);
    QCOMPARE(host->backend.requestsTo("/rest/v1/questions", "GET").size(), 5);
    QCOMPARE(snackTexts(), QStringList{"انتهى وقت الامتحان وتم تسليمه تلقائيًا."});
    QCOMPARE(resultText("resultAutomatic"), QString("تم تسليم الامتحان تلقائيًا لانتهاء الوقت."));
    QCOMPARE(resultText("resultScore"), QString("1 / 8"));
    QCOMPARE(resultText("resultPercent"), QString("12.5%"));
    QTest::qWait(60);
    QCOMPARE(attemptWrites().size(), 1);
    QVERIFY(tap(in<QPushButton>(dialog("examResultDialog"), "resultFinishButton")));
    QTRY_VERIFY(!page);
  }

  // The clock runs on under the submit question: the time running out hands the exam in once, and
  // a yes given to the question afterwards sends nothing more.
  void countdownUnderSubmitQuestion() {
    tx::setTimeScale(0.02);
    open(1, 0, true, Json::parse(R"({"q2": true})"));
    goTo(4);
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog("examResultDialog"), 10000);
    QVERIFY(tap(in<QPushButton>(dialog("submitExamDialog"), "submitConfirmButton")));
    QTRY_VERIFY(!dialog("submitExamDialog"));
    QVERIFY(page->isSubmitted());
    QTest::qWait(60);
    int submissions = 0;
    for (const lb::Request& r : attemptWrites())
      if (r.json().contains("submitted_at")) ++submissions;
    QCOMPARE(submissions, 1);
    QCOMPARE(host->backend.requestsTo("/rest/v1/questions", "GET").size(), 5);
    QCOMPARE(snackTexts(), QStringList{"انتهى وقت الامتحان وتم تسليمه تلقائيًا."});
  }

  // Time used up while the student was away: handed in at once, not left open without a limit.
  // When that fails the student can still submit by hand.
  void expiredAtOpening() {
    int refusals = 1;
    host->backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/questions" && refusals > 0) {
        --refusals;
        return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "boom"}});
      }
      return std::nullopt;
    });
    open(30, 1900);
    QTRY_VERIFY(snackTexts().size() == 1);
    QVERIFY(snackTexts().first().startsWith("تعذر تسليم الامتحان.\n"));
    QVERIFY(!page->isSubmitting());
    QVERIFY(!page->isTimerRunning());
    QCOMPARE(text("timeText"), QString("بدون حد زمني"));
    QCOMPARE(attemptWrites().size(), 0);  // the attempt is untouched
    QVERIFY(storedAttempt()["submitted_at"].is_null());

    goTo(4);
    QVERIFY(in<QPushButton>(page, "finishButton")->isEnabled());
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    QVERIFY(tap(in<QPushButton>(dialog("submitExamDialog"), "submitConfirmButton")));
    QTRY_VERIFY(dialog("examResultDialog"));
    QVERIFY(!storedAttempt()["submitted_at"].is_null());
    QVERIFY(!in<QLabel>(dialog("examResultDialog"), "resultAutomatic"));

    // Without the failure, the expired attempt goes in by itself with the automatic texts.
    host->show(new QWidget);
    init();
    open(30, 1800);
    QTRY_VERIFY(dialog("examResultDialog"));
    QCOMPARE(resultText("resultAutomatic"), QString("تم تسليم الامتحان تلقائيًا لانتهاء الوقت."));
    QCOMPARE(snackTexts(), QStringList{"انتهى وقت الامتحان وتم تسليمه تلقائيًا."});
  }

  // A save asked for while one is in flight is dropped; the next change sends the whole map.
  // A submission waits for the save in flight, so the older map cannot land after it.
  void saveInFlight() {
    bool hold = true;
    host->client->setRequestTimeout(tx::milliseconds(250));
    host->backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
      if (hold && r.method == "PATCH" && r.path == "/rest/v1/exam_attempts") {
        hold = false;
        return lb::Reply::hangForever();
      }
      return std::nullopt;
    });
    open(30, 0);
    QSignalSpy saved(page.data(), &StudentExamPage::saveFinished);
    QVERIFY(tap(in<QRadioButton>(page, "option_0")));
    QTRY_COMPARE(attemptWrites().size(), 1);
    QVERIFY(page->isSaving());
    QCOMPARE(text("savingText"), QString("جاري الحفظ..."));
    goTo(1);
    QVERIFY(tap(in<QRadioButton>(page, "trueOption")));
    QTest::qWait(30);
    QCOMPARE(attemptWrites().size(), 1);  // dropped
    QTRY_COMPARE(saved.count(), 1);       // the held save gave up
    QVERIFY(tap(in<QRadioButton>(page, "falseOption")));
    QTRY_COMPARE(attemptWrites().size(), 2);
    QCOMPARE(QString::fromStdString(attemptWrites().last().json()["answers"].dump()),
             QString(R"({"q1":0,"q2":false})"));
    QTRY_COMPARE(saved.count(), 2);

    // Held again, then submitted: no key is read until the save has ended.
    bool keyReadWhileSaving = false;
    host->backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/questions" && page && page->isSaving()) keyReadWhileSaving = true;
      if (hold && r.method == "PATCH" && r.path == "/rest/v1/exam_attempts") {
        hold = false;
        return lb::Reply::hangForever();
      }
      return std::nullopt;
    });
    host->client->setRequestTimeout(tx::milliseconds(800));
    hold = true;
    goTo(4);
    QTRY_VERIFY(!page->isSaving());
    QVERIFY(tap(in<QPushButton>(page, "finishButton")));
    QTRY_VERIFY(dialog("submitExamDialog"));
    typeAnswer("essay text");
    QVERIFY(page->isSaving());
    QVERIFY(tap(in<QPushButton>(dialog("submitExamDialog"), "submitConfirmButton")));
    QVERIFY(page->isSubmitting());
    QVERIFY(page->isSaving());
    QTRY_VERIFY_WITH_TIMEOUT(dialog("examResultDialog"), 5000);
    QVERIFY(!hold);
    QVERIFY(!keyReadWhileSaving);
    QCOMPARE(host->backend.requestsTo("/rest/v1/questions", "GET").size(), 5);
    QCOMPARE(QString::fromStdString(storedAttempt()["answers"]["q5"].dump()), QString(R"("essay text")"));
  }

  // A save that arrives after the submission finds no open attempt and changes nothing.
  void lateSaveLeavesSubmittedAttempt() {
    open(30, 0);
    auto repo = host->app().get<StudentExamRepository>();
    await(repo->submitAttempt(Json::parse(R"({"q1": 1})"), "at1", 8, 2));
    await(repo->saveOpenAttemptAnswers(Json::parse(R"({"q1": 0})"), "at1"));
    QCOMPARE(QString::fromStdString(storedAttempt()["answers"].dump()), QString(R"({"q1":1})"));
  }

  // Leaving asks first; staying keeps the page; leaving saves the map and keeps the attempt open.
  void exitGuard() {
    open(30, 60);
    QVERIFY(tap(in<QRadioButton>(page, "option_1")));
    QTRY_VERIFY(!page->isSaving());
    QVERIFY(saveScreenshot(host->navigator.window(), "student_exam_page"));
    host->backend.clearRequests();
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_VERIFY(dialog("exitExamDialog"));
    QCOMPARE(textIn(dialog("exitExamDialog"), "dialogTitle"), QString("الخروج من الامتحان"));
    QCOMPARE(textIn(dialog("exitExamDialog"), "dialogText"),
             QString("يمكنك العودة لاحقًا ومتابعة المحاولة ما دام وقت الامتحان لم ينته.\n\nهل تريد الخروج الآن؟"));
    QVERIFY(tap(in<QPushButton>(dialog("exitExamDialog"), "exitStayButton")));
    QTRY_VERIFY(!dialog("exitExamDialog"));
    QTest::qWait(20);
    QCOMPARE(host->page(), static_cast<QWidget*>(page.data()));
    QVERIFY(page->isTimerRunning());

    QVERIFY(leavePage(host->navigator, Leave::Escape));
    QTRY_VERIFY(dialog("exitExamDialog"));
    QVERIFY(tap(in<QPushButton>(dialog("exitExamDialog"), "exitLeaveButton")));
    QTRY_VERIFY(!page);
    QCOMPARE(attemptWrites().size(), 1);
    QVERIFY(storedAttempt()["submitted_at"].is_null());
    QCOMPARE(QString::fromStdString(storedAttempt()["answers"].dump()), QString(R"({"q1":1})"));
  }

  // No questions: no guard, no navigation; the countdown still submits 0 of 0.
  void noQuestions() {
    tx::setTimeScale(0.02);
    open(1, 58, false);
    QCOMPARE(text("noQuestionsText"), QString("لا توجد أسئلة في هذا الامتحان."));
    QVERIFY(!in<QWidget>(page, "questionNavigatorButton"));
    QTRY_VERIFY(dialog("examResultDialog"));
    QCOMPARE(resultText("resultScore"), QString("0 / 0"));
    QCOMPARE(resultText("resultPercent"), QString("0.0%"));
    QCOMPARE(resultText("noReviewText"), QString("لا تتوفر تفاصيل لمراجعة الإجابات."));
    QCOMPARE(host->backend.requestsTo("/rest/v1/questions", "GET").size(), 0);
    QVERIFY(tap(in<QPushButton>(dialog("examResultDialog"), "resultFinishButton")));
    QTRY_VERIFY(!page);
  }
};

QTEST_MAIN(TstStudentExamPage)
#include "tst_student_exam_page.moc"
