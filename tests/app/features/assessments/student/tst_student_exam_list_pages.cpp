/*
 * Drives the student exam list and details pages, and the exam page they lead to, against a fake
 * backend, and compares what the widgets show with rows set up here. One host serves the whole
 * run: init() puts its exam tables back to the same rows before each test function and each data
 * row, and the test then adds attempts, changes exams or intercepts replies before it opens a
 * page. Pages load asynchronously, so helpers wait for the first load to settle before anything is
 * read. Page and backend share one manual clock, which makes exam windows and remaining seconds
 * exact.
 */
#include "app/core/network/network_status_service.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/features/assessments/presentation/student_exam_details_page.h"
#include "app/features/assessments/presentation/student_exam_list_page.h"
#include "app/features/assessments/presentation/student_exam_page.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QPointer>
#include <QLabel>
#include <QPushButton>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// The fixed present from which exam windows and attempt times are derived. Expected dates in the
// tests are written out by hand, so moving this value means changing them too.
const QDateTime kNow(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
// Gives UTC text with milliseconds, for example "2026-03-01T10:00:00.000Z" for kNow.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Published exams of c1, newest first: x1 (open window), x2 (starts tomorrow), x3 (ended
// yesterday), x5 (no title, odd numbers); x4 is not published and x9 belongs to another course.
Json rows() {
  // These two depend on kNow and so cannot stand in the literal below: tomorrow is 2026-03-02
  // 10:00 UTC and yesterday is 2026-02-28 10:00 UTC.
  const std::string tomorrow = tx::toStd(iso(kNow.addDays(1))), yesterday = tx::toStd(iso(kNow.addDays(-1)));
  Json r = Json::parse(R"json({
    "exams": [
      {"id": "x1", "course_id": "c1", "title": "Open quiz", "instructions": "Read carefully.\nNo notes.",
       "duration_minutes": 45, "starts_at": null, "ends_at": null, "max_attempts": 2, "is_published": true,
       "created_at": "2026-02-05T00:00:00Z"},
      {"id": "x2", "course_id": "c1", "title": "Future", "instructions": " ", "duration_minutes": 120,
       "max_attempts": 1, "is_published": true, "created_at": "2026-02-04T00:00:00Z"},
      {"id": "x3", "course_id": "c1", "title": "Past", "instructions": null, "duration_minutes": 90,
       "max_attempts": null, "is_published": true, "created_at": "2026-02-03T00:00:00Z"},
      {"id": "x4", "course_id": "c1", "title": "Draft", "is_published": false, "created_at": "2026-02-06T00:00:00Z"},
      {"id": "x5", "course_id": "c1", "title": null, "duration_minutes": 30.5, "max_attempts": 0,
       "is_published": true, "created_at": "2026-02-01T00:00:00Z"},
      {"id": "x9", "course_id": "c9", "title": "Other", "is_published": true, "created_at": "2026-02-07T00:00:00Z"}
    ],
    "questions": [
      {"id": "q1", "exam_id": "x1", "question_text": "2+2?", "question_type": "multiple_choice",
       "options": [{"text": "3"}, {"text": "4"}], "points": 2, "sort_order": 1, "is_active": true, "correct_answer": 1},
      {"id": "q2", "exam_id": "x1", "question_text": "Sun?", "question_type": "true_false", "points": "2.5",
       "sort_order": 2, "is_active": true, "correct_answer": true},
      {"id": "q3", "exam_id": "x1", "question_text": "Off", "question_type": "essay", "points": 9, "sort_order": 3,
       "is_active": false}
    ]
  })json");
  // Gives each exam the same set of columns, with null for what the literal leaves out. Without
  // this a row such as x5 would lack "instructions" altogether instead of holding null.
  for (Json& exam : r["exams"])
    for (const char* column : {"module_id", "title", "instructions", "duration_minutes", "starts_at", "ends_at",
                               "max_attempts", "created_at"})
      if (!exam.contains(column)) exam[column] = nullptr;
  // Positions 1 and 2 are x2 and x3 in the array above. Reordering the literal would hand these
  // windows to other exams.
  r["exams"][1]["starts_at"] = tomorrow;
  r["exams"][2]["ends_at"] = yesterday;
  return r;
}

// Builds one attempt of student u-me, the student enrolled in c1. The start lies minutesAgo before
// kNow, whatever the clock says by then, and a submitted attempt is handed in 600 seconds later:
// 300 gives a start at 05:00 UTC and a submission at 05:10. With less than 10 minutes the
// submission would lie after kNow. An open attempt has a null submitted_at.
Json attempt(const QString& id, const QString& exam, int minutesAgo, bool submitted, const Json& score = nullptr,
             const Json& maxScore = nullptr) {
  return Json{{"id", tx::toStd(id)},
              {"exam_id", tx::toStd(exam)},
              {"student_id", "u-me"},
              {"started_at", tx::toStd(iso(kNow.addSecs(-60 * minutesAgo)))},
              {"submitted_at", submitted ? Json(tx::toStd(iso(kNow.addSecs(-60 * minutesAgo + 600)))) : Json()},
              {"score", score},
              {"max_score", maxScore},
              {"answers", Json::object()}};
}

// A page host whose services and database both read the same clock, so advancing it moves time for
// the pages and the backend together.
struct ExamHost : PageHost {
  tx::ManualClock clock{kNow};
  ExamHost() {
    // Replaces the host's services with ones that take the manual clock. This must happen before a
    // page is built from host->app(), or that page would not follow the clock.
    services = std::make_shared<AppServices>(*client, NetworkStatusService::instance(), launcher, &clock);
    // The lambda reads the clock at each call, so a later advance() or set() reaches the database
    // without setting this again.
    backend.db().setClock([this] { return clock.nowUtc(); });
  }
};

}  // namespace

// The test functions share one host, so what a test leaves behind reaches the next one unless
// init() resets it. The helpers ask the host for the current page at each call, which lets the
// same finder work on the list, the details and the exam page as navigation goes on.
class TstStudentExamListPages : public QObject {
  Q_OBJECT
  std::unique_ptr<ExamHost> host;

  QWidget* page() const { return host->page(); }
  QString text(const QString& name) const { return textIn(page(), name); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return host->find<T>(name);
  }
  QDialog* dialog(const QString& name) const { return openDialog(name, page()); }
  // Shows a fresh list page and waits for its first load. A failed QVERIFY in here leaves just
  // this helper: the test is marked as failed, but its body runs on.
  void openList(const QString& course = QStringLiteral("c1")) {
    QVERIFY(host->showPage(new StudentExamListPage(host->app(), course, "Algebra"), true));
    waitList();
  }
  // Waits until a load has been counted and none is running. After the first load the count no
  // longer holds this back, so the tests that reload with F5 compare with a count taken
  // beforehand.
  void waitList() {
    auto* list = qobject_cast<StudentExamListPage*>(page());
    QVERIFY(list);
    QTRY_VERIFY(list->loadCount() > 0 && !page()->findChild<PageLoad*>()->isBusy());
  }
  // Returns null when the page cannot be shown or its load does not settle in time. QVERIFY
  // returns without a value and so does not fit a function with a result; callers put their own
  // QVERIFY around this one.
  StudentExamDetailsPage* openDetails(const QString& exam) {
    auto* details = new StudentExamDetailsPage(host->app(), exam, "Algebra");
    if (!host->showPage(details, true)) return nullptr;
    if (!QTest::qWaitFor([&] { return details->loadCount() > 0 && !details->findChild<PageLoad*>()->isBusy(); }))
      return nullptr;
    return details;
  }
  // The widgets come in child order, which listCards() compares with the expected order of the
  // exams.
  QList<QWidget*> cards() const { return page()->findChildren<QWidget*>("examCard"); }
  // Finds the card by its "examId" property and gives null when the list has no such exam.
  QWidget* card(const QString& id) const {
    for (auto* c : cards())
      if (c->property("examId").toString() == id) return c;
    return nullptr;
  }
  QPushButton* startButton() const { return find<QPushButton>("startExamButton"); }

 private slots:
  void initTestCase() {
    // Courses and the enrollment are added once and stay for the run, because init() clears just
    // the exam, question and attempt tables.
    host = std::make_unique<ExamHost>();
    // The student studies in c1; c9 is another course.
    host->addRows(R"json({
      "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"},
                  {"id": "c9", "title": "Other", "teacher_id": "u-teacher"}],
      "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}]
    })json");
  }
  void init() {
    // Drops the interceptor first, so that failures staged by the test before do not hit this one.
    host->backend.setInterceptor({});
    // Puts an empty widget in place of the previous test's page before the rows are taken away and
    // refilled.
    host->show(new QWidget);
    host->backend.db().clear("exams");
    host->backend.db().clear("questions");
    host->backend.db().clear("exam_attempts");
    host->addRows(rows());
    host->signInAs(Role::Student);
    // startFailure() waits for exactly one snack bar text, so messages from earlier tests must not
    // count.
    tx::SnackBar::clearHistory();
  }
  void cleanupTestCase() { host.reset(); }

  // Each row checks one card of the same list. The window decides the status, its color, the
  // button text and whether the button works; duration and attempts are worded from the exam's
  // numbers.
  void listCards_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("open window") << "x1"
                                 << "Open quiz"
                                 << "متاح" << PageKit::green << "45 دقيقة"
                                 << "2 محاولات"
                                 << "عرض الامتحان" << true;
    // 120 minutes are whole hours, so the text has no minutes part. The button repeats the status
    // and is disabled.
    QTest::addRow("not started") << "x2"
                                 << "Future"
                                 << "لم يبدأ بعد" << PageKit::orange << "2 ساعة"
                                 << "محاولة واحدة"
                                 << "لم يبدأ بعد" << false;
    // 90 minutes split into 1 hour and 30 minutes. A null max_attempts reads as unspecified here,
    // while the details page shows 1 for it.
    QTest::addRow("ended") << "x3"
                           << "Past"
                           << "انتهى" << PageKit::red << "1 ساعة و30 دقيقة"
                           << "غير محددة"
                           << "انتهى" << false;
    // A null title falls back to a general word. The duration 30.5 is not a whole number and 0
    // attempts is not a positive one, so both read as unspecified; the exam can still be opened,
    // since it has no window.
    QTest::addRow("no title, odd numbers") << "x5"
                                           << "امتحان"
                                           << "متاح" << PageKit::green << "غير محددة"
                                           << "غير محددة"
                                           << "عرض الامتحان" << true;
  }
  void listCards() {
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(QString, duration);
    QFETCH(QString, attempts);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    openList();
    QCOMPARE(text("appBarTitle"), QString("امتحانات Algebra"));
    QStringList order;
    for (auto* c : cards()) order << c->property("examId").toString();
    // The order follows created_at downwards, from 5 February for x1 to 1 February for x5. The
    // unpublished x4 and the foreign x9 are newer than these, so either would show up at the front
    // if its filter failed.
    QCOMPARE(order, (QStringList{"x1", "x2", "x3", "x5"}));
    QWidget* c = card(id);
    QCOMPARE(textIn(c, "examTitle"), title);
    QCOMPARE(textIn(c, "examStatusChip"), status);
    // The chip keeps its color as text in a property, hence the comparison with color.name() and
    // not with a QColor.
    QCOMPARE(c->findChild<QLabel*>("examStatusChip")->property("color").toString(), color.name());
    QCOMPARE(textIn(c, "examDuration"), duration);
    QCOMPARE(textIn(c, "examAttempts"), attempts);
    auto* open = c->findChild<QPushButton*>("examOpenButton");
    QCOMPARE(open->text(), button);
    QCOMPARE(open->isEnabled(), enabled);
    // Just x1 has instructions to show: those of x2 are a single blank, and x3 and x5 have null.
    QCOMPARE(c->findChild<QLabel*>("examInstructions") != nullptr, id == "x1");
    if (id == "x1") QVERIFY(saveScreenshot(host->navigator.window(), "student_exam_list"));
  }

  // The list's status is the exam window's alone: an attempt under way changes nothing on the
  // card, and the list reads no attempts (the details say the rest).
  void attemptUnderWayKeepsTheWindowsStatus() {
    host->addRows(Json{{"exam_attempts", Json::array({attempt("a1", "x1", 5, false)})}});
    // Forgets earlier requests, so the count of zero below speaks for this opening of the list
    // alone.
    host->backend.clearRequests();
    openList();
    QCOMPARE(textIn(card("x1"), "examStatusChip"), QString("متاح"));
    QCOMPARE(card("x1")->findChild<QPushButton*>("examOpenButton")->text(), QString("عرض الامتحان"));
    QCOMPARE(host->backend.requestsTo("/rest/v1/exam_attempts", "GET").size(), 0);
  }

  void listEmptyAndFailed() {
    // No exam belongs to c7, so the load succeeds with nothing to show and must end in the empty
    // view, not the error view.
    openList("c7");
    QVERIFY(find("emptyView"));
    QStringList texts = labelTexts(find("emptyView"));
    QVERIFY(texts.contains("لا توجد امتحانات منشورة حاليًا"));
    QVERIFY(texts.contains("ستظهر الامتحانات هنا عند نشرها من المعلم."));

    // Fails just the exams request; returning nullopt leaves the other requests to the backend's
    // normal handling. The reply carries the text "raw failure" so that the check below can prove
    // it never reaches the labels.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/exams") return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "raw failure"}});
      return std::nullopt;
    });
    openList();
    QVERIFY(find("errorView"));
    texts = labelTexts(find("errorView"));
    QVERIFY(texts.contains("حدث خطأ أثناء تحميل الامتحانات"));
    // Compares the start alone, up to the line break; the explanation after it is left open.
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const QString& t) { return t.startsWith("تعذر تحميل الامتحانات.\n"); }));
    QVERIFY(!texts.join(' ').contains("raw failure"));
    // The interceptor has to go before the tap, otherwise the retry would run into the same 500.
    // The four cards afterwards are x1, x2, x3 and x5.
    host->backend.setInterceptor({});
    QVERIFY(tap(find("retryButton")));
    waitList();
    QCOMPARE(cards().size(), 4);
  }

  // A reload keeps the card of an unchanged exam as it is and fills only the one whose exam or
  // status changed.
  void reloadUpdatesCardsInPlace() {
    openList();
    // A QPointer turns null when its widget is deleted, which lets the checks below tell a widget
    // that was kept from one that was rebuilt.
    QPointer<QWidget> x1 = card("x1");
    QPointer<QWidget> x2 = card("x2");
    QPointer<QLabel> x1Title = x1->findChild<QLabel*>("examTitle");
    QPointer<QLabel> x2Chip = x2->findChild<QLabel*>("examStatusChip");
    QVERIFY(x1Title && x2Chip);
    // Moves to 2026-03-03 10:00 UTC, a day past the start of x2, so x2 becomes open without a
    // change to its row. x1 has no window and x3 stays ended, so neither has a reason to change.
    host->clock.advance(std::chrono::hours(48));
    auto* list = qobject_cast<StudentExamListPage*>(page());
    // Taken before the key press, so that the wait below cannot be satisfied by the first load.
    const int before = list->loadCount();
    QTest::keyClick(page(), Qt::Key_F5);
    QTRY_VERIFY(list->loadCount() > before && !page()->findChild<PageLoad*>()->isBusy());
    QCOMPARE(card("x1"), x1.data());
    QCOMPARE(card("x2"), x2.data());
    QCOMPARE(textIn(card("x2"), "examStatusChip"), QString("متاح"));
    // The card of x2 is the same widget, but its old chip is gone: a changed card is filled with
    // new children. The title label of x1 survives, which shows that its card was not filled
    // again.
    QVERIFY(!x2Chip);
    QVERIFY(x1Title);
    QCOMPARE(cards().size(), 4);
    // init() leaves the clock alone, so the two days are undone here. Otherwise later tests would
    // find x2 already started.
    host->clock.set(kNow);
  }

  // Any card opens its details, whatever its status; coming back reloads the list.
  void cardOpensDetailsAndListReloads() {
    openList();
    const int loads = int(host->backend.requestsTo("/rest/v1/exams", "GET").size());
    // Taps the card itself, as the button of x2 is disabled.
    QVERIFY(tap(card("x2")));
    QTRY_COMPARE(page()->objectName(), QString("StudentExamDetailsPage"));
    auto* details = qobject_cast<StudentExamDetailsPage*>(page());
    QCOMPARE(details->examId(), QString("x2"));
    QTRY_VERIFY(details->loadCount() > 0);
    QTRY_COMPARE(startButton()->text(), QString("الامتحان لم يبدأ بعد"));
    QVERIFY(!startButton()->isEnabled());
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_COMPARE(page()->objectName(), QString("StudentExamListPage"));
    // Two more reads of the exams: one by the details page when it opened and one by the list when
    // it came back.
    QTRY_COMPARE(int(host->backend.requestsTo("/rest/v1/exams", "GET").size()), loads + 2);
  }

  void detailsInformation() {
    // Three submitted attempts that differ in their score: 3 of 4.5, none, and the text "NaN".
    // They started 5, 10 and 15 hours before kNow, so the rows are expected in this order, with
    // number 1 for the newest.
    host->addRows(Json{{"exam_attempts",
                        {attempt("a1", "x1", 300, true, 3, 4.5), attempt("a0", "x1", 600, true),
                         attempt("a9", "x1", 900, true, "NaN", 4.5)}}});
    auto* details = openDetails("x1");
    QVERIFY(details);
    QCOMPARE(text("appBarTitle"), QString("Open quiz"));
    QCOMPARE(text("examTitle"), QString("Open quiz"));
    QCOMPARE(text("examCourseTitle"), QString("Algebra"));
    QCOMPARE(text("infoDuration"), QString("45 دقيقة"));
    // The inactive q3 counts neither here nor in the total. The total is 2 for q1 plus 2.5 for q2,
    // whose points are stored as text, so 4.50; with q3 it would be 13.50.
    QCOMPARE(text("infoQuestionCount"), QString("2"));
    QCOMPARE(text("infoMaxScore"), QString("4.50"));
    QCOMPARE(text("infoMaxAttempts"), QString("2"));
    QVERIFY(!find("infoStartsAt") && !find("infoEndsAt"));
    QCOMPARE(text("examInstructions"), QString("Read carefully.\nNo notes."));
    QCOMPARE(text("questionsCount"), QString("2 سؤال"));
    QCOMPARE(text("questionsTotal"), QString("4.50 درجة"));
    QCOMPARE(text("attemptsHeading"), QString("محاولاتك السابقة"));
    const auto rowsShown = page()->findChildren<QWidget*>("attemptRow");
    QCOMPARE(rowsShown.size(), 3);
    QCOMPARE(textIn(rowsShown[0], "attemptNumber"), QString("1"));
    QCOMPARE(textIn(rowsShown[0], "attemptState"), QString("محاولة مكتملة"));
    // 5 hours before 10:00 UTC, in Jerusalem (UTC+2).
    QCOMPARE(textIn(rowsShown[0], "attemptDate"), QString("2026/03/01 - 07:00"));
    // The score of an attempt drops trailing zeros, unlike the exam's total, which has two
    // decimals.
    QCOMPARE(textIn(rowsShown[0], "attemptScore"), QString("3 / 4.5"));
    QCOMPARE(textIn(rowsShown[1], "attemptNumber"), QString("2"));
    QVERIFY(!rowsShown[1]->findChild<QLabel*>("attemptScore"));  // completed without a score
    QVERIFY(!rowsShown[2]->findChild<QLabel*>("attemptScore"));  // a score that is no number counts as none
    // Two attempts are allowed and three are done, so no further start is offered.
    QCOMPARE(startButton()->text(), QString("استنفدت جميع المحاولات"));
    QVERIFY(!startButton()->isEnabled());
    QVERIFY(saveScreenshot(host->navigator.window(), "student_exam_details"));

    // The start at 10:00 UTC shows as 12:00 local time. Instructions that are just a blank give no
    // card at all.
    auto* future = openDetails("x2");
    QVERIFY(future);
    QCOMPARE(text("infoStartsAt"), QString("2026/03/02 - 12:00"));
    QVERIFY(!find("examInstructionsCard"));
    QCOMPARE(text("noAttemptsText"), QString("لم تقم بأي محاولة لهذا الامتحان."));

    // An exam that does not exist still counts as a finished load, so openDetails() returns the
    // page. It shows its own text for this case, and the title bar falls back to a general title.
    QVERIFY(openDetails("x404"));
    QCOMPARE(text("examMissingText"), QString("الامتحان غير موجود."));
    QCOMPARE(text("appBarTitle"), QString("تفاصيل الامتحان"));
  }

  // A reload brings the details in line in place: the row of an attempt that stays, the cards and
  // the start button (with the focus) are the same widgets; what went or came shows so.
  void detailsReloadInPlace() {
    host->addRows(Json{{"exam_attempts", {attempt("a1", "x1", 300, true, 3, 4.5)}}});
    auto* details = openDetails("x1");
    QVERIFY(details);
    QPointer<QWidget> row = find("attemptRow"), info = find("examInfoCard");
    QPointer<QPushButton> start = startButton();
    QVERIFY(row && info && start && find("examInstructionsCard"));
    start->setFocus();
    // Asks the window for its focus widget instead of calling hasFocus(), which also depends on
    // the window being active and would be unreliable in a test run.
    QCOMPARE(start->window()->focusWidget(), start.data());
    // Adds an open attempt that is newer than a1, so a1 moves down a place while its row widget
    // has to stay.
    host->addRows(Json{{"exam_attempts", {attempt("a2", "x1", 5, false)}}});
    // Blank instructions must make their card disappear, and the new end, 2026-03-03 10:00 UTC,
    // must make an end line appear, shown as 12:00 local time.
    host->backend.db().update(
        "exams", [](const Json& r) { return tx::textOf(r, "id") == "x1"; },
        Json{{"instructions", " "}, {"ends_at", tx::toStd(iso(kNow.addDays(2)))}});
    const int loads = details->loadCount();
    QTest::keyClick(details, Qt::Key_F5);
    QTRY_VERIFY(details->loadCount() > loads && !details->findChild<PageLoad*>()->isBusy());
    const auto rowsShown = page()->findChildren<QWidget*>("attemptRow");
    QCOMPARE(rowsShown.size(), 2);
    // Looks for the old row anywhere among the two, since its place may change when the newer
    // attempt arrives.
    QVERIFY(rowsShown.contains(row.data()));
    QCOMPARE(textIn(row.data(), "attemptScore"), QString("3 / 4.5"));
    QCOMPARE(find("examInfoCard"), info.data());
    QCOMPARE(startButton(), start.data());
    QCOMPARE(start->text(), QString("متابعة الامتحان"));
    QCOMPARE(start->window()->focusWidget(), start.data());
    QVERIFY(!find("examInstructionsCard"));
    QCOMPARE(text("infoEndsAt"), QString("2026/03/03 - 12:00"));
  }

  // The cases show how the button is decided. An open attempt makes it say continue, even when the
  // allowed number is used up. Without one, the window comes first and then the number of
  // attempts. A closed window disables the button in either case.
  void startButtonStates_data() {
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("maxAttempts");
    QTest::addColumn<QStringList>("attempts");  // "open" or "done", newest first
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("allowed");
    QTest::addRow("2 allowed, 1 done") << "x1"
                                       << "2" << QStringList{"done"} << "بدء الامتحان" << true << "2";
    QTest::addRow("2 allowed, 2 done") << "x1"
                                       << "2" << QStringList{"done", "done"} << "استنفدت جميع المحاولات" << false
                                       << "2";
    // A null maximum allows one attempt, so it must behave like 1 here and in the next row.
    QTest::addRow("missing allows one") << "x1"
                                        << "null" << QStringList{} << "بدء الامتحان" << true << "1";
    QTest::addRow("missing, one done") << "x1"
                                       << "null" << QStringList{"done"} << "استنفدت جميع المحاولات" << false << "1";
    // Zero is taken literally in the details and permits no start, though the list words it as
    // unspecified.
    QTest::addRow("0 allows none") << "x1"
                                   << "0" << QStringList{} << "استنفدت جميع المحاولات" << false << "0";
    QTest::addRow("open attempt though used up")
        << "x1"
        << "1" << QStringList{"open", "done"} << "متابعة الامتحان" << true << "1";
    // The label follows the open attempt but the window has ended, so the button says continue and
    // is disabled.
    QTest::addRow("open attempt, ended") << "x3"
                                         << "5" << QStringList{"open"} << "متابعة الامتحان" << false << "5";
    QTest::addRow("ended") << "x3"
                           << "5" << QStringList{} << "انتهى وقت الامتحان" << false << "5";
    QTest::addRow("not started") << "x2"
                                 << "5" << QStringList{} << "الامتحان لم يبدأ بعد" << false << "5";
  }
  void startButtonStates() {
    QFETCH(QString, exam);
    QFETCH(QString, maxAttempts);
    QFETCH(QStringList, attempts);
    QFETCH(QString, label);
    QFETCH(bool, enabled);
    QFETCH(QString, allowed);
    // Parsing the text lets one string column carry both real nulls and numbers: "null" becomes
    // JSON null and "2" becomes 2.
    host->backend.db().update(
        "exams", [&](const Json& r) { return tx::textOf(r, "id") == exam; },
        Json{{"max_attempts", Json::parse(maxAttempts.toStdString())}});
    Json list = Json::array();
    for (int i = 0; i < attempts.size(); ++i)
      list.push_back(attempt(QStringLiteral("a%1").arg(i), exam, 10 + 60 * i, attempts[i] == "done", 1, 2));
    host->addRows(Json{{"exam_attempts", list}});
    QVERIFY(openDetails(exam));
    QCOMPARE(startButton()->text(), label);
    QCOMPARE(startButton()->isEnabled(), enabled);
    QCOMPARE(text("infoMaxAttempts"), allowed);
  }

  // Starting asks first, then creates the attempt and opens the exam; coming back shows the open
  // attempt, which continues without a question or a new row.
  void startAndContinue() {
    auto* details = openDetails("x1");
    QVERIFY(details);
    // From here on the POST count covers this test's own starts: 0 after cancelling, 1 after
    // confirming and still 1 after continuing.
    host->backend.clearRequests();
    QVERIFY(tap(startButton()));
    QTRY_VERIFY(dialog("startExamDialog"));
    QCOMPARE(textIn(dialog("startExamDialog"), "dialogTitle"), QString("بدء الامتحان"));
    QCOMPARE(textIn(dialog("startExamDialog"), "dialogText"),
             QString("هل أنت مستعد لبدء \"Open quiz\"؟\n\nالمدة: 45 دقيقة\nعدد الأسئلة: 2\nالدرجة الكاملة: 4.50\n\n"
                     "بعد بدء المحاولة سيبدأ احتساب الوقت."));
    QVERIFY(saveDialogScreenshot(page(), dialog("startExamDialog"), "student_exam_start"));
    QVERIFY(tap(dialog("startExamDialog")->findChild<QPushButton*>("startCancelButton")));
    QTRY_VERIFY(!dialog("startExamDialog"));
    // A request that should not happen cannot be waited for. The short wait runs the event loop so
    // that one sent by mistake would be recorded before the count.
    QTest::qWait(20);
    QCOMPARE(host->backend.requestsTo("/rest/v1/exam_attempts", "POST").size(), 0);

    QVERIFY(tap(startButton()));
    QTRY_VERIFY(dialog("startExamDialog"));
    QVERIFY(tap(dialog("startExamDialog")->findChild<QPushButton*>("startConfirmButton")));
    QTRY_COMPARE(page()->objectName(), QString("StudentExamPage"));
    QCOMPARE(host->backend.requestsTo("/rest/v1/exam_attempts", "POST").size(), 1);
    auto* exam = qobject_cast<StudentExamPage*>(page());
    // Exactly 2700 seconds, because the manual clock stands still between the creation of the
    // attempt and this check.
    QCOMPARE(exam->remainingSeconds(), qint64(45 * 60));
    QCOMPARE(textIn(exam, "questionPosition"), QString("السؤال 1 من 2"));

    // Out through the exit dialog: the details read everything again.
    const int reads = int(host->backend.requestsTo("/rest/v1/exams", "GET").size());
    // Asks to leave the way navigation does. The exam page does not close at once but puts up its
    // exit dialog, whose leave button then completes the step.
    QVERIFY(host->navigator.requestPop());
    QTRY_VERIFY(exam->findChild<QPushButton*>("exitLeaveButton"));
    QVERIFY(tap(exam->findChild<QPushButton*>("exitLeaveButton")));
    // The details page is the same widget as before, not a new one. The cast is there because
    // QCOMPARE needs both sides to have the same type.
    QTRY_COMPARE(page(), static_cast<QWidget*>(details));
    QTRY_COMPARE(int(host->backend.requestsTo("/rest/v1/exams", "GET").size()), reads + 1);
    QTRY_COMPARE(startButton()->text(), QString("متابعة الامتحان"));
    QCOMPARE(textIn(page()->findChild<QWidget*>("attemptRow"), "attemptState"), QString("محاولة قيد التنفيذ"));

    // Ten minutes later the open attempt continues where its clock stands.
    host->clock.advance(std::chrono::minutes(10));
    // Ten minutes passed while the exam page was closed, and they count: 45 - 10 leaves 35
    // minutes, or 2100 seconds. The attempt's start decides, not the time spent on the page.
    QVERIFY(tap(startButton()));
    QTRY_COMPARE(page()->objectName(), QString("StudentExamPage"));
    QVERIFY(!dialog("startExamDialog"));
    QCOMPARE(host->backend.requestsTo("/rest/v1/exam_attempts", "POST").size(), 1);
    QCOMPARE(qobject_cast<StudentExamPage*>(page())->remainingSeconds(), qint64(35 * 60));
  }

  void startFailure() {
    // Fails just the creation of an attempt. Reads of the same path go through, so the details
    // still load and offer the start button.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/exam_attempts" && r.method == "POST")
        return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "raw failure"}});
      return std::nullopt;
    });
    QVERIFY(openDetails("x1"));
    QVERIFY(tap(startButton()));
    QTRY_VERIFY(dialog("startExamDialog"));
    QVERIFY(tap(dialog("startExamDialog")->findChild<QPushButton*>("startConfirmButton")));
    QTRY_COMPARE(snackTexts().size(), 1);
    QVERIFY(snackTexts().first().startsWith("تعذر بدء الامتحان.\n"));
    QVERIFY(!snackTexts().first().contains("raw failure"));
    // After the failure the button must return to its first state, label and all, so that the
    // student can try again from the same page.
    QTRY_COMPARE(startButton()->text(), QString("بدء الامتحان"));
    QVERIFY(startButton()->isEnabled());
    QCOMPARE(page()->objectName(), QString("StudentExamDetailsPage"));
  }

  void detailsLoadFailure() {
    // The questions fail while the exam itself can be read. One failed part is enough to put the
    // error view in place of the details.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/questions") return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "raw"}});
      return std::nullopt;
    });
    // A failed load is counted as well, which is why openDetails() gets past its wait and returns
    // the page.
    QVERIFY(openDetails("x1"));
    const QStringList texts = labelTexts(find("errorView"));
    QVERIFY(texts.contains("حدث خطأ أثناء تحميل الامتحان"));
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const QString& t) { return t.startsWith("تعذر تحميل بيانات الامتحان.\n"); }));
  }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// generated meta-object code, necessary because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TstStudentExamListPages)
#include "tst_student_exam_list_pages.moc"
