/*
 * Opens the student home on a shared page host and checks what it shows, which requests it sends
 * and what it keeps across reloads and reopening. One host and one fixed clock serve the whole
 * run, while the per-test setup empties the rows, the session, the recorded requests and the saved
 * settings. A test therefore signs in with its rows first, then changes or damages tables if it
 * needs to, and opens the page after that. It waits for the page to settle or for its
 * load-finished signal before looking widgets up by object name. Expected numbers and names follow
 * from the shared base rows. The last test calls the rule for new courses directly, without a
 * page.
 */
#include "home_rows.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <functional>

using home::ago;
using home::availableCard;
using home::baseRows;
using home::child;
using home::childText;
using home::fresh;
using home::Json;
using home::kStudent;
using home::letOpenedPagesLoad;
using home::myCard;
using home::openHome;
using home::PageHost;
using home::prepare;
using home::settingsFolder;
using home::signIn;
using home::tableReads;
using home::testNow;
using home::text;
using home::waitHomeSettled;

using Breaker = std::function<void(PageHost&)>;
// QFETCH moves table values through QVariant, so the function type of the breaker column must be
// known to the meta-type system.
Q_DECLARE_METATYPE(Breaker)

// Loading, enrichment, heartbeat, unread count, the saved fold, and what survives a reload.
class TstStudentHome : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The services made in prepare() hold this clock's address. Members are destroyed in reverse
  // order, which would take the clock before the host, so cleanupTestCase drops the host while the
  // clock still exists.
  tx::ManualClock clock{testNow()};

 private slots:
  // prepare() must run before a page is made: it puts the services, the route table and the
  // router's navigator in place. Rows and session are left to the single tests.
  void initTestCase() {
    host = std::make_unique<PageHost>();
    prepare(*host, clock);
    letOpenedPagesLoad(*host);
  }
  void cleanupTestCase() { host.reset(); }
  // Leaves nobody signed in and no rows, so a test that needs the student has to call signIn
  // itself.
  void init() { fresh(*host); }
  // Runs also when a check has failed and left its test early, so a shortened time scale does not
  // reach the next test.
  void cleanup() { tx::setTimeScale(1.0); }

  // One load of the base rows is checked from top to bottom: profile, counters, own courses,
  // available courses, and last the requests that brought them.
  void loadShowsTheStudentAndEnrichedCourses() {
    signIn(*host);
    QVERIFY(openHome(*host));
    QVERIFY(host->find(QStringLiteral("dashboardContent"))->isVisible());
    // The stored name is "  Sara Khaled ", so the greeting also shows that the blanks around it
    // are trimmed.
    QCOMPARE(text(*host, QStringLiteral("welcomeGreeting")), QString("أهلًا بك، Sara Khaled 👋"));
    QCOMPARE(text(*host, QStringLiteral("welcomeEmail")), PageHost::emailOf(kStudent));
    QCOMPARE(text(*host, QStringLiteral("infoStudentNumberValue")), QString("S-100"));
    QCOMPARE(text(*host, QStringLiteral("infoGradeValue")), QString("11"));
    // The record's school name is a single blank, which counts as not given and yields the
    // placeholder text.
    QCOMPARE(text(*host, QStringLiteral("infoSchoolValue")), QString("غير محدد"));
    QCOMPARE(text(*host, QStringLiteral("highlightMyCoursesValue")), QString("3"));
    // All three enrollments are active, and the one in the unpublished c3 counts too.
    QCOMPARE(text(*host, QStringLiteral("highlightActiveCoursesValue")), QString("3"));
    // Of the four notifications n1 and n2 count: n3 is already read and n4 belongs to another
    // user.
    QCOMPARE(text(*host, QStringLiteral("highlightNotificationsValue")), QString("2"));
    QCOMPARE(text(*host, QStringLiteral("myCoursesCount")), QString("3 مقرر"));
    // Here the three are c1, c2 and c4. The number matches the student's own courses by
    // coincidence, since c3 is unpublished and missing from this list.
    QCOMPARE(text(*host, QStringLiteral("availableCoursesCount")), QString("3 مقرر"));

    // Teacher names: t1 named, t2 without a public profile, t3 with a blank name.
    QCOMPARE(childText(myCard(*host, "e1"), "courseTeacher"), QString("المعلم: Ahmed Saleh"));
    QVERIFY(!child(myCard(*host, "e2"), "courseTeacher"));
    QVERIFY(!child(myCard(*host, "e3"), "courseTeacher"));
    // An enrollment outlives the publication of its course: the card of c3 stays and says that the
    // course is not published.
    QCOMPARE(childText(myCard(*host, "e3"), "courseAvailability"), QString("المقرر غير منشور"));
    QCOMPARE(childText(myCard(*host, "e1"), "courseAvailability"), QString("المقرر متاح"));

    // The newest withdrawal request of e1 is pending; e2's only request was rejected.
    auto* e1 = child<QPushButton>(myCard(*host, "e1"), "withdrawButton");
    auto* e2 = child<QPushButton>(myCard(*host, "e2"), "withdrawButton");
    QCOMPARE(e1->text(), QString("طلب الانسحاب قيد المراجعة"));
    QVERIFY(!e1->isEnabled());
    // A rejected request does not block a new one, so the button offers the withdrawal again.
    QCOMPARE(e2->text(), QString("طلب الانسحاب من المقرر"));
    QVERIFY(e2->isEnabled());

    // Available: c1 is already followed, c4 is open to a request and announced under 7 days ago.
    QVERIFY(child(availableCard(*host, "c1"), "availableCourseOpenButton"));
    QVERIFY(!child(availableCard(*host, "c1"), "availableCourseJoinButton"));
    QVERIFY(child(availableCard(*host, "c4"), "availableCourseJoinButton"));
    // Being enrolled in c3 does not bring an unpublished course into the available list.
    QVERIFY(!availableCard(*host, "c3"));
    QCOMPARE(childText(availableCard(*host, "c4"), "newCourseBadgeText"), QString("جديد NEW"));
    // c1 was announced exactly 7 days before the test's clock, which is just too old for the mark.
    QVERIFY(!child(availableCard(*host, "c1"), "newCourseBadge"));
    // Teacher t2 has no public profile row, so the card leaves out both lines that would come from
    // it.
    QVERIFY(!child(availableCard(*host, "c2"), "availableCourseTeacher"));
    QVERIFY(!child(availableCard(*host, "c2"), "availableCourseLocation"));
    // Taken from the profile of t1: the blanks around " Jenin " are trimmed and the null address
    // adds no further part.
    QCOMPARE(childText(availableCard(*host, "c4"), "availableCourseLocation"), QString("Nablus • Jenin"));
    // A price of 0 is a price and gets its line, with ILS standing in for the null currency. The
    // null price of c4 gives no line at all.
    QCOMPARE(childText(availableCard(*host, "c2"), "availableCourseFee"), QString("الرسوم: 0 ILS"));
    QVERIFY(!child(availableCard(*host, "c4"), "availableCourseFee"));

    // One lookup per kind for the whole list.
    QCOMPARE(tableReads(host->backend, "course_withdrawal_requests"),
             QStringList{"select=enrollment_id,status&student_id=eq.u-stu&enrollment_id=in.(e3,e2,e1)"
                         "&order=created_at.desc.nullslast"});
    const QStringList courseReads = tableReads(host->backend, "courses");
    QCOMPARE(courseReads.filter("select=id,teacher_id,announcement_sent_at").size(), 2);  // enrolled, then available
    // The ids follow the enrollments from newest to oldest: e3, e2, e1 lead to c3, c2, c1.
    QVERIFY(courseReads.contains("select=id,teacher_id,announcement_sent_at&id=in.(c3,c2,c1)"));
    // The three teachers of the enrolled courses are asked for together, including t2, for whom no
    // row comes back.
    QVERIFY(tableReads(host->backend, "teacher_public_profiles").contains("select=id,full_name&id=in.(t1,t2,t3)"));
    QCOMPARE(tableReads(host->backend, "notifications"), QStringList{"select=id&user_id=eq.u-stu&is_read=eq.false"});
    QVERIFY(host->backend.unhandled().isEmpty());
  }

  // A row names the table to damage and what the home must still show. Losing the enrollments
  // costs the whole page, while losing one of the other sources costs just the part that depends
  // on it.
  void failures_data() {
    QTest::addColumn<Breaker>("breaker");
    QTest::addColumn<QString>("errorText");  // empty: the home is shown
    QTest::addColumn<QString>("availableError");
    QTest::addColumn<QString>("e1Withdraw");

    // Each breaker takes a column away from one table, so that its read fails.
    QTest::addRow("enrolled courses unreadable") << Breaker([](PageHost& h) {
      // The columns kept here lack the dates, the fee and created_at of an enrollment. The last
      // two values of this row stay empty because the test returns after checking the error view.
      h.backend.db().createTable("enrollments", {"id"}, Json::object(), {"id", "course_id", "student_id", "status"});
    }) << "حدث خطأ أثناء تحميل بيانات لوحة الطالب."
                                                 << ""
                                                 << "";
    QTest::addRow("teacher names unreadable") << Breaker([](PageHost& h) {
      // With nothing but the id left, the lookup of full_name fails, yet the withdrawal state of
      // e1 must still arrive.
      h.backend.db().createTable("teacher_public_profiles", {"id"}, Json::object(), {"id"});
    }) << ""
                                              << ""
                                              << "طلب الانسحاب قيد المراجعة";
    QTest::addRow("withdrawal states unreadable") << Breaker([](PageHost& h) {
      // The status column is the one left out. Without a known state the card of e1 falls back to
      // offering a withdrawal, although a pending request was in the base rows.
      h.backend.db().createTable("course_withdrawal_requests", {"id"}, Json::object(),
                                 {"id", "enrollment_id", "student_id", "created_at"});
    }) << ""
                                                  << ""
                                                  << "طلب الانسحاب من المقرر";
    QTest::addRow("available courses unreadable") << Breaker([](PageHost& h) {
      // Without join codes the catalogue read fails; the enrolled courses stay readable.
      lb::Database& db = h.backend.db();
      // Taken from the live table before it is replaced, so the new one differs by this single
      // column.
      QStringList columns = db.columns("courses");
      columns.removeAll("join_code");
      db.createTable("courses", {"id"}, Json::object(), columns);
      const Json rows = baseRows();
      // Each row is copied, because the base rows are const and join_code has to go before the
      // insert into a table without that column.
      for (Json row : rows["courses"]) {
        row.erase("join_code");
        db.insert("courses", row);
      }
    }) << ""
                                                  << "تعذر تحميل المقررات المتاحة."
                                                  << "طلب الانسحاب قيد المراجعة";
  }
  // The breaker runs after signIn, which fills the tables, and before the page opens, so the very
  // first load meets the damage.
  void failures() {
    QFETCH(Breaker, breaker);
    QFETCH(QString, errorText);
    QFETCH(QString, availableError);
    QFETCH(QString, e1Withdraw);
    signIn(*host);
    breaker(*host);
    // openHome accepts the error view as settled too, so this holds for a failed load as well;
    // which of the two views came up is checked below.
    QVERIFY(openHome(*host));
    if (!errorText.isEmpty()) {
      QVERIFY(host->find(QStringLiteral("dashboardError"))->isVisible());
      QVERIFY(!host->find(QStringLiteral("dashboardContent"))->isVisible());
      QCOMPARE(text(*host, QStringLiteral("dashboardErrorText")), errorText);
      QVERIFY(host->find(QStringLiteral("dashboardRetryButton"))->isVisible());
      return;
    }
    QVERIFY(host->find(QStringLiteral("dashboardContent"))->isVisible());
    // One comparison serves both cases: the error panel is visible exactly when the row expects a
    // text in it.
    QCOMPARE(host->find(QStringLiteral("availableCoursesError"))->isVisible(), !availableError.isEmpty());
    if (!availableError.isEmpty()) QCOMPARE(text(*host, QStringLiteral("availableCoursesErrorText")), availableError);
    QCOMPARE(childText(myCard(*host, "e1"), "withdrawButton"), e1Withdraw);
    // In this case the loss goes beyond the teacher's name: c4, announced less than 7 days ago,
    // shows no NEW mark either.
    if (QString(QTest::currentDataTag()) == QLatin1String("teacher names unreadable")) {
      QVERIFY(!child(myCard(*host, "e1"), "courseTeacher"));
      QVERIFY(!child(availableCard(*host, "c4"), "newCourseBadge"));
    }
  }

  // The first load fails on a damaged table; after the repair the retry button alone has to bring
  // the content back on the same page.
  void retryAfterAFailedLoad() {
    signIn(*host);
    lb::Database& db = host->backend.db();
    // Remembered before the table is cut down to its id, since the repair needs the full list of
    // columns.
    const QStringList columns = db.columns("enrollments");
    db.createTable("enrollments", {"id"}, Json::object(), {"id"});
    auto* page = openHome(*host);
    QVERIFY(page);
    QCOMPARE(text(*host, QStringLiteral("dashboardErrorText")), QString("حدث خطأ أثناء تحميل بيانات لوحة الطالب."));
    db.createTable("enrollments", {"id"}, Json::object(), columns);
    const Json rows = baseRows();
    // The table was created anew, so its rows have to be put back before the retry.
    for (const Json& row : rows["enrollments"]) db.insert("enrollments", row);
    // The spy is connected before the click, so the end of the load cannot slip past it.
    QSignalSpy finished(page, SIGNAL(dashboardLoadFinished()));
    host->find<QPushButton>(QStringLiteral("dashboardRetryButton"))->click();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(host->find(QStringLiteral("dashboardContent"))->isVisible());
    QCOMPARE(text(*host, QStringLiteral("myCoursesCount")), QString("3 مقرر"));
  }

  // Here the reads succeed but find no profile, which has a message of its own, different from
  // that of a failed read. The home is opened intact first, so the refresh has to replace content
  // already shown with the error.
  void missingStudentRecordStopsTheLoad() {
    signIn(*host);
    QVERIFY(openHome(*host));
    host->backend.db().remove("profiles", [](const Json&) { return true; });
    // The first load did read the available courses; without clearing, its requests would spoil
    // the check at the end.
    host->backend.clearRequests();
    QSignalSpy finished(host->page(), SIGNAL(dashboardLoadFinished()));
    host->find<QToolButton>(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(text(*host, QStringLiteral("dashboardErrorText")), QString("تعذر العثور على بيانات الطالب."));
    // The available courses are not loaded after a missing record.
    QVERIFY(tableReads(host->backend, "courses").filter("join_code").isEmpty());
  }

  // Three ways to reload are tried on one page: the button, the wheel and F5. For each of them the
  // enrollments may be read just once.
  void refreshAndPullReload() {
    signIn(*host);
    auto* page = openHome(*host);
    QVERIFY(page);
    host->backend.clearRequests();
    auto* refresh = host->find<QToolButton>(QStringLiteral("refreshButton"));
    refresh->click();
    // While the dashboard loads the refresh button is off.
    QVERIFY(!refresh->isEnabled());
    QTRY_VERIFY(refresh->isEnabled());
    // The button comes back with the dashboard, possibly before the available courses are in, so
    // the page is given time to settle fully.
    QVERIFY(waitHomeSettled(page));
    QCOMPARE(tableReads(host->backend, "enrollments").filter("status=eq.active").size(), 1);

    // Scrolling up past the top of the body pulls a reload, and so does F5; the indicator turns
    // until the available courses are in.
    QWidget* viewport = host->find<QScrollArea>(QStringLiteral("dashboardScroll"))->viewport();
    // Sends two upward steps of 120 straight to the viewport while the body stands at its top. The
    // counts below expect a single reload from the pair.
    auto wheelUp = [viewport] {
      for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
      }
    };
    auto pressF5 = [page] { QTest::keyClick(page, Qt::Key_F5); };
    // Two lambdas have two different types; wrapping both in std::function lets one loop run them.
    for (const std::function<void()>& pull : {std::function<void()>(wheelUp), std::function<void()>(pressF5)}) {
      host->backend.clearRequests();
      QSignalSpy finished(page, SIGNAL(dashboardLoadFinished()));
      pull();
      // Looked at straight after the pull, while the load is still under way.
      QVERIFY(host->find(QStringLiteral("pullRefreshIndicator"))->isVisible());
      QTRY_COMPARE(finished.count(), 1);
      QVERIFY(!host->find(QStringLiteral("pullRefreshIndicator"))->isVisible());
      QCOMPARE(tableReads(host->backend, "enrollments").filter("status=eq.active").size(), 1);
      // The query with join_code is the catalogue's own read, which tells it apart from the
      // lookups on the same table.
      QCOMPARE(tableReads(host->backend, "courses").filter("join_code").size(), 1);
    }
  }

  // A reload or a page laid over the home and closed again leaves the reader where they were:
  // the scroll position, the cards already built, the typed search and the folded section.
  void reloadAndReturnKeepThePlace() {
    signIn(*host);
    // Keyboard focus needs an active window, and the focus is compared further down.
    host->navigator.activateWindow();
    auto* page = openHome(*host);
    QVERIFY(page);
    auto* scroll = host->find<QScrollArea>(QStringLiteral("dashboardScroll"));
    auto* grid = host->find<CardGrid>(QStringLiteral("myCoursesGrid"));
    auto* search = host->find<QLineEdit>(QStringLiteral("availableCoursesSearch"));
    search->setFocus();
    // The text is typed but not submitted, so the list stays unfiltered and the card of c4
    // remains.
    QTest::keyClicks(search, "geo");
    scroll->ensureWidgetVisible(grid, 0, 0);
    QTRY_VERIFY(myCard(*host, "e1") && myCard(*host, "e1")->isVisible());
    const int place = testing::scrollOf(page, QStringLiteral("dashboardScroll"));
    // Guards the test itself: were the page still near its top, a reload that jumped back to the
    // top could pass unnoticed. The value is printed when the check fails.
    QVERIFY2(place > 300, qPrintable(QString::number(place)));
    // A QPointer turns null when its widget is deleted. Comparing it with a new lookup by name
    // therefore tells a kept card from a rebuilt one that merely has the same name.
    QPointer<QWidget> card = myCard(*host, "e1");
    QPointer<QWidget> offered = availableCard(*host, "c4");

    QSignalSpy finished(page, SIGNAL(dashboardLoadFinished()));
    QTest::keyClick(page, Qt::Key_F5);
    QTRY_COMPARE(finished.count(), 1);
    // Leaves time for late layout work that could still move the scroll position.
    QTest::qWait(20);
    QCOMPARE(testing::scrollOf(page, QStringLiteral("dashboardScroll")), place);
    QVERIFY(card && card == myCard(*host, "e1"));
    QVERIFY(offered && offered == availableCard(*host, "c4"));
    QCOMPARE(search->text(), QString("geo"));
    QCOMPARE(QApplication::focusWidget(), search);

    // The second half lays the course page over the home and closes it again with Escape, which
    // must bring back the same page object at the same place.
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_COMPARE(host->page()->objectName(), QString("StudentCoursePage"));
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::Escape));
    QTRY_COMPARE(host->page(), static_cast<QWidget*>(page));
    QTest::qWait(20);
    QCOMPARE(testing::scrollOf(page, QStringLiteral("dashboardScroll")), place);
    QVERIFY(card && card == myCard(*host, "e1"));

    // Folding the available courses changes only that section: the cards below stay as built.
    QTest::mouseClick(host->find(QStringLiteral("availableCoursesHeader")), Qt::LeftButton);
    QVERIFY(!host->find(QStringLiteral("availableCoursesBody"))->isVisible());
    QTest::qWait(20);
    QVERIFY(card && card == myCard(*host, "e1"));
  }

  // The badge changes its form between 99 and 100, so both sides of that limit are tried, along
  // with zero.
  void badge_data() {
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");  // empty: hidden
    QTest::addRow("none") << 0 << "";
    QTest::addRow("99") << 99 << "99";
    QTest::addRow("100") << 100 << "99+";
  }
  void badge() {
    QFETCH(int, unread);
    QFETCH(QString, badge);
    Json rows = baseRows();
    rows["notifications"] = Json::array();
    // Ids run from n0 to n(unread - 1), and each notification is unread and the student's, so the
    // loop count is the expected number.
    for (int i = 0; i < unread; ++i)
      rows["notifications"].push_back({{"id", "n" + std::to_string(i)}, {"user_id", "u-stu"}, {"is_read", false}});
    signIn(*host, rows);
    QVERIFY(openHome(*host));
    auto* label = host->find<QLabel>(QStringLiteral("notificationsBadge"));
    QCOMPARE(label->isVisible(), !badge.isEmpty());
    if (!badge.isEmpty()) QCOMPARE(label->text(), badge);
    // The highlight is not capped: with 100 unread it shows 100 while the badge shows 99+.
    QCOMPARE(text(*host, QStringLiteral("highlightNotificationsValue")), QString::number(unread));
  }

  // Opens the home over an empty page, sees the beat repeat, then closes it and waits for the
  // beats to stop.
  void heartbeatEveryPeriodUntilClosed() {
    signIn(*host);
    // Gives the home a page to lie on, so that pop() has something to return to.
    host->show(new QWidget);
    // 30 s become 30 ms.
    tx::setTimeScale(0.001);
    auto* page = new StudentDashboardPage(host->app());
    QPointer<StudentDashboardPage> guard(page);
    host->push(page);
    const QString beat = QStringLiteral("/rest/v1/rpc/student_presence_heartbeat");
    // Four requests prove a repeating timer; a single beat on opening would not get there.
    QTRY_VERIFY(testing::requestCount(host->backend, beat) >= 4);
    host->navigator.pop();
    QTRY_VERIFY(!guard);
    // Beats already on their way still land, however slow the machine; then five periods in a row
    // pass without one, which a running timer would not allow.
    int landed = testing::requestCount(host->backend, beat), quiet = 0;
    // A new request sets quiet back to 0. With counts of 6, 7, 7, 7, 7, 7, 7 after landed was 5,
    // it goes 0, 0, 1, 2, 3, 4, 5 and the loop ends. The limit of 100 steps ends the wait when
    // beats never stop.
    for (int step = 0; step < 100 && quiet < 5; ++step) {
      QTest::qWait(30);
      const int now = testing::requestCount(host->backend, beat);
      quiet = now == landed ? quiet + 1 : 0;
      landed = now;
    }
    QCOMPARE(quiet, 5);
  }

  void heartbeatOnReturnToForeground() {
    signIn(*host);
    QVERIFY(openHome(*host));
    const QString beat = QStringLiteral("/rest/v1/rpc/student_presence_heartbeat");
    // At the normal time scale the next periodic beat is 30 s away, so the one request here comes
    // from opening the page.
    QTRY_COMPARE(testing::requestCount(host->backend, beat), 1);
    // The application states are signalled by hand. Going inactive or hidden must not send a beat;
    // becoming active must send one at once.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    QTest::qWait(50);
    QCOMPARE(testing::requestCount(host->backend, beat), 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(testing::requestCount(host->backend, beat), 2);
  }

  // The rows are there but no session is, so the home has to end in its error view and must not
  // ask for anything in the student's name.
  void signedOutSendsNothing() {
    host->addRows(baseRows());
    tx::setTimeScale(0.001);
    auto* page = openHome(*host);
    QVERIFY(page);
    // At this scale a heartbeat period is 30 ms, so a timer started by mistake would have about
    // five chances to send.
    QTest::qWait(150);
    tx::setTimeScale(1.0);
    QCOMPARE(text(*host, "dashboardErrorText"), QString("تعذر العثور على بيانات الطالب."));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(30);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/rpc/student_presence_heartbeat"), 0);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/notifications"), 0);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/course_withdrawal_requests"), 0);
    QVERIFY(!host->find<QLabel>("notificationsBadge")->isVisible());
  }

  // The page is popped before the event loop gets a turn, so its load is cut off at the very
  // start.
  void closingDuringTheLoadLeavesNothingBehind() {
    signIn(*host);
    host->show(new QWidget);
    auto* page = new StudentDashboardPage(host->app());
    QPointer<StudentDashboardPage> guard(page);
    host->push(page);
    host->navigator.pop();
    QTRY_VERIFY(!guard);
    // The reads already sent answer into nothing; no crash, no message.
    QTest::qWait(100);
    QVERIFY(testing::snackTexts().isEmpty());
  }

  // Follows the fold from the click into the store and back into new pages.
  void foldSurvivesReopening() {
    signIn(*host);
    QVERIFY(openHome(*host));
    // The per-test setup has cleared the store, so an open section is what a student without a
    // saved choice sees.
    QVERIFY(host->find(QStringLiteral("availableCoursesBody"))->isVisible());
    QCOMPARE(text(*host, QStringLiteral("availableCoursesSubtitle")), QString("استكشف المقررات وابحث عن معلمك"));
    QTest::mouseClick(host->find(QStringLiteral("availableCoursesHeader")), Qt::LeftButton);
    QVERIFY(!host->find(QStringLiteral("availableCoursesBody"))->isVisible());
    QCOMPARE(text(*host, QStringLiteral("availableCoursesSubtitle")), QString("اضغط لعرض المقررات والبحث فيها"));
    // Folding hides the body but leaves the count in the header.
    QVERIFY(host->find(QStringLiteral("availableCoursesCount"))->isVisible());
    const auto stored = tx::BoxStore::open("student_dashboard_settings").get("available_courses_expanded");
    QVERIFY(stored && *stored == Json(false));

    // A new page (and a reopened store) reads the folded state back.
    tx::BoxStore::close();
    // The same folder is opened again after the close, so the state read next must have been saved
    // there.
    tx::BoxStore::initialize(settingsFolder());
    QVERIFY(openHome(*host));
    QVERIFY(!host->find(QStringLiteral("availableCoursesBody"))->isVisible());

    // Anything stored that is no bool opens the section.
    tx::BoxStore::open("student_dashboard_settings").put("available_courses_expanded", Json("no"));
    QVERIFY(openHome(*host));
    QVERIFY(host->find(QStringLiteral("availableCoursesBody"))->isVisible());
  }

  // The mark goes to an announcement from now back to just under 7 days ago. The rows also vary
  // the notation of the time, which must not change the answer.
  void newCourseRule_data() {
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("isNew");
    const QDateTime now = testNow();
    QTest::addRow("just now") << now.toString(Qt::ISODate) << true;
    // 12:00 UTC on 10 January less 6 days 23 hours is 13:00 UTC on 3 January, written here as
    // 16:00 at +03:00. Ignoring the offset would misplace it by three hours.
    QTest::addRow("6 days 23 hours, offset form")
        << now.addSecs(-(6 * 86400 + 23 * 3600)).toOffsetFromUtc(3 * 3600).toString(Qt::ISODate) << true;
    // Builds "2026-01-10 11:00:00.000456+00:00": a space instead of the T, and six digits after
    // the seconds.
    QTest::addRow("microseconds and a space")
        << now.addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss.zzz") + "456+00:00" << true;
    // The limit itself no longer counts as new.
    QTest::addRow("exactly 7 days") << now.addDays(-7).toString(Qt::ISODate) << false;
    QTest::addRow("in the future") << now.addSecs(60).toString(Qt::ISODate) << false;
    QTest::addRow("not a time") << "soon" << false;
    // A null string stands for a course without an announcement, unlike text that cannot be read
    // as a time.
    QTest::addRow("none") << QString() << false;
  }
  void newCourseRule() {
    QFETCH(QString, announced);
    QFETCH(bool, isNew);
    const Json course = Json::object();
    CourseJoined joined;
    // For a null value the field keeps its default, as in a course that was never announced.
    if (!announced.isNull()) joined.announcementSentAt = announced;
    QCOMPARE(StudentDashboardPage::isNewCourse(CourseRow(course, joined), testNow()), isNew);
  }
};

// The test class is declared in this source file, so the moc output has to be included here, after
// the class.
QTEST_MAIN(TstStudentHome)
#include "tst_student_home.moc"
