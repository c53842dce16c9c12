/*
 * Runs the student home against the seeded local backend and checks both what the page shows and
 * which requests it sent. Before each slot init() restores normal time and reseeds, so a slot can
 * alter tables freely and then call openHome(). Most slots work on the page the router creates;
 * two push a second page onto the root navigator, where it can run with shortened timers or
 * without a session. The data-driven slots cover partial load failures, the unread badge and the
 * rule that marks a course as new.
 */
#include "home_fixture.h"
#include "tests/support/request_text.h"

#include <QGuiApplication>
#include <functional>

using home::HomeFixture;
using tx::Json;

using Breaker = std::function<void(HomeFixture&)>;
// QTest keeps column values in QVariant, which needs the type registered before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(Breaker)

namespace {

// "GET <path>?<decoded query>" of every data request to a table, in order.
QStringList tableReads(const lb::LocalBackend& backend, const QString& table) {
  // The backend matches by prefix, so the exact path is compared again to leave out longer paths
  // that begin with the same table name.
  QStringList out;
  for (const auto& r : backend.requestsTo(QStringLiteral("/rest/v1/") + table, QStringLiteral("GET")))
    if (r.path == QStringLiteral("/rest/v1/") + table) out << testing::queryText(r);
  return out;
}

}  // namespace

// Loading, enrichment, heartbeat, unread count and the saved expand state of the student home.
class TstStudentHome : public QObject {
  Q_OBJECT
  std::unique_ptr<HomeFixture> s;

 private slots:
  void initTestCase() { s = std::make_unique<HomeFixture>(QStringLiteral("studenthome_load")); }
  void cleanupTestCase() { s.reset(); }
  // A failed QCOMPARE or QVERIFY leaves its slot at once, possibly with time still scaled to
  // 0.001, so the scale is reset here and not just at the end of the slots that change it.
  void init() {
    tx::setTimeScale(1.0);
    s->reseed();
  }

  void loadShowsTheStudentAndEnrichedCourses() {
    auto* page = s->openHome();
    QVERIFY(page);
    QVERIFY(s->in(QStringLiteral("dashboardContent"))->isVisible());
    // The seeded name has spaces around it, so this also proves that the page trims it.
    QCOMPARE(s->text(QStringLiteral("welcomeGreeting")), QString("أهلًا بك، Sara Khaled 👋"));
    QCOMPARE(s->text(QStringLiteral("welcomeEmail")), home::kEmail);
    QCOMPARE(s->text(QStringLiteral("infoStudentNumberValue")), QString("S-100"));
    QCOMPARE(s->text(QStringLiteral("infoGradeValue")), QString("11"));
    // The seeded school is a single space, which must count as absent and give the placeholder.
    QCOMPARE(s->text(QStringLiteral("infoSchoolValue")), QString("غير محدد"));
    QCOMPARE(s->text(QStringLiteral("highlightMyCoursesValue")), QString("3"));
    QCOMPARE(s->text(QStringLiteral("highlightActiveCoursesValue")), QString("3"));
    QCOMPARE(s->text(QStringLiteral("highlightNotificationsValue")), QString("2"));
    QCOMPARE(s->text(QStringLiteral("myCoursesCount")), QString("3 مقرر"));
    // The three are c1, c2 and c4; c3 is unpublished and appears among the student's own courses
    // alone.
    QCOMPARE(s->text(QStringLiteral("availableCoursesCount")), QString("3 مقرر"));

    // Teacher names: t1 named, t2 without a public profile, t3 with a blank name.
    QCOMPARE(HomeFixture::childText(s->myCard("e1"), "courseTeacher"), QString("المعلم: Ahmed Saleh"));
    QVERIFY(!HomeFixture::child(s->myCard("e2"), "courseTeacher"));
    QVERIFY(!HomeFixture::child(s->myCard("e3"), "courseTeacher"));
    QCOMPARE(HomeFixture::childText(s->myCard("e3"), "courseAvailability"), QString("المقرر غير منشور"));
    QCOMPARE(HomeFixture::childText(s->myCard("e1"), "courseAvailability"), QString("المقرر متاح"));

    // The newest withdrawal request of e1 is pending; e2's only request was rejected.
    auto* e1 = HomeFixture::child<QPushButton>(s->myCard("e1"), "withdrawButton");
    // For e1 the request w2 of June 2025 outranks the rejected w1 of May 2025, so the button is
    // blocked. A rejected request, as for e2, leaves a new one possible.
    auto* e2 = HomeFixture::child<QPushButton>(s->myCard("e2"), "withdrawButton");
    QCOMPARE(e1->text(), QString("طلب الانسحاب قيد المراجعة"));
    QVERIFY(!e1->isEnabled());
    QCOMPARE(e2->text(), QString("طلب الانسحاب من المقرر"));
    QVERIFY(e2->isEnabled());

    // Available: c1 is already followed, c4 is open to a request and announced under 7 days ago.
    QVERIFY(HomeFixture::child(s->availableCard("c1"), "availableCourseOpenButton"));
    QVERIFY(!HomeFixture::child(s->availableCard("c1"), "availableCourseJoinButton"));
    QVERIFY(HomeFixture::child(s->availableCard("c4"), "availableCourseJoinButton"));
    QVERIFY(!s->availableCard("c3"));
    QCOMPARE(HomeFixture::childText(s->availableCard("c4"), "newCourseBadgeText"), QString("جديد NEW"));
    QVERIFY(!HomeFixture::child(s->availableCard("c1"), "newCourseBadge"));
    QVERIFY(!HomeFixture::child(s->availableCard("c2"), "availableCourseTeacher"));
    QVERIFY(!HomeFixture::child(s->availableCard("c2"), "availableCourseLocation"));
    // The city is stored with spaces around it and the address is null: the parts are trimmed and
    // the missing one leaves no separator behind.
    QCOMPARE(HomeFixture::childText(s->availableCard("c4"), "availableCourseLocation"), QString("Nablus • Jenin"));
    // Zero is a real price and is shown, with ILS filling in for the null currency of c2, while
    // the null price of c4 gives no fee line.
    QCOMPARE(HomeFixture::childText(s->availableCard("c2"), "availableCourseFee"), QString("الرسوم: 0 ILS"));
    QVERIFY(!HomeFixture::child(s->availableCard("c4"), "availableCourseFee"));

    // One lookup per kind for the whole list.
    QCOMPARE(tableReads(s->backend(), "course_withdrawal_requests"),
             QStringList{"select=enrollment_id,status&student_id=eq.u-stu&enrollment_id=in.(e3,e2,e1)"
                         "&order=created_at.desc.nullslast"});
    // The ids come as c3,c2,c1 because the enrollments are listed newest first: e3 of March, e2 of
    // February, e1 of January.
    const QStringList courseReads = tableReads(s->backend(), "courses");
    QCOMPARE(courseReads.filter("select=id,teacher_id,announcement_sent_at").size(), 2);  // enrolled, then available
    QVERIFY(courseReads.contains("select=id,teacher_id,announcement_sent_at&id=in.(c3,c2,c1)"));
    QVERIFY(tableReads(s->backend(), "teacher_public_profiles").contains("select=id,full_name&id=in.(t1,t2,t3)"));
    // Exactly one read is expected. Its filters leave n1 and n2, since n3 is already read and n4
    // belongs to another user, which matches the 2 shown above.
    QCOMPARE(tableReads(s->backend(), "notifications"), QStringList{"select=id&user_id=eq.u-stu&is_read=eq.false"});
    QVERIFY(s->backend().unhandled().isEmpty());
  }

  // Each row breaks one read and states how far the damage may spread. Failing enrollments replace
  // the whole home with an error, failing catalogue reads affect just that section, and failing
  // lookups of teachers or withdrawals leave the home usable with less detail.
  void failures_data() {
    QTest::addColumn<Breaker>("breaker");
    QTest::addColumn<QString>("errorText");  // empty: the home is shown
    QTest::addColumn<QString>("availableError");
    QTest::addColumn<QString>("e1Withdraw");

    const Json seed = home::baseSeed();
    // The breakers declare a table without columns that the page asks for, which makes the read
    // fail, unlike an empty table, which would read successfully with no rows.
    QTest::addRow("enrolled courses unreadable")
        << Breaker([](HomeFixture& f) {
             f.backend().db().createTable("enrollments", {"id"}, Json::object(), {"id", "course_id", "student_id", "status"});
           })
        << "حدث خطأ أثناء تحميل بيانات لوحة الطالب." << "" << "";
    QTest::addRow("teacher names unreadable")
        << Breaker([](HomeFixture& f) { f.backend().db().createTable("teacher_public_profiles", {"id"}, Json::object(), {"id"}); })
        << "" << "" << "طلب الانسحاب قيد المراجعة";
    // The status column is left out, so the state of e1 is unknown and its button falls back to
    // the normal offer to withdraw.
    QTest::addRow("withdrawal states unreadable")
        << Breaker([](HomeFixture& f) {
             f.backend().db().createTable("course_withdrawal_requests", {"id"}, Json::object(),
                                          {"id", "enrollment_id", "student_id", "created_at"});
           })
        << "" << "" << "طلب الانسحاب من المقرر";
    QTest::addRow("available courses unreadable")
        << Breaker([](HomeFixture& f) {
             // Without join codes the catalogue read fails; the enrolled courses stay readable.
             Json seed = home::baseSeed();
             Json& courses = seed["tables"]["courses"];
             // The column list and the rows must agree, so join_code is left out here and erased
             // from each row below before the seed is loaded.
             courses["columns"] = Json::array({"id", "title", "description", "grade", "teacher_id", "cover_url", "price",
                                               "currency", "duration_days", "is_published", "subject_id",
                                               "announcement_sent_at"});
             for (Json& row : courses["rows"]) row.erase("join_code");
             f.reseed(seed);
           })
        << "" << "تعذر تحميل المقررات المتاحة." << "طلب الانسحاب قيد المراجعة";
  }
  void failures() {
    QFETCH(Breaker, breaker);
    QFETCH(QString, errorText);
    QFETCH(QString, availableError);
    QFETCH(QString, e1Withdraw);
    // Runs after init() has reseeded and before the page opens, so the first load already meets
    // the broken table.
    breaker(*s);
    auto* page = s->openHome();
    QVERIFY(page);
    // In the fatal case the content is hidden, so the section checks further down do not apply.
    if (!errorText.isEmpty()) {
      QVERIFY(s->in(QStringLiteral("dashboardError"))->isVisible());
      QVERIFY(!s->in(QStringLiteral("dashboardContent"))->isVisible());
      QCOMPARE(s->text(QStringLiteral("dashboardErrorText")), errorText);
      QVERIFY(s->in(QStringLiteral("dashboardRetryButton"))->isVisible());
      return;
    }
    QVERIFY(s->in(QStringLiteral("dashboardContent"))->isVisible());
    QCOMPARE(s->in(QStringLiteral("availableCoursesError"))->isVisible(), !availableError.isEmpty());
    if (!availableError.isEmpty()) QCOMPARE(s->text(QStringLiteral("availableCoursesErrorText")), availableError);
    QCOMPARE(HomeFixture::childText(s->myCard("e1"), "withdrawButton"), e1Withdraw);
    // Without the failure c4 would carry the NEW mark, as it was announced 6 days 23 hours ago.
    // Its absence shows that a failed teacher lookup drops the announcement times along with the
    // names.
    if (QString(QTest::currentDataTag()) == QLatin1String("teacher names unreadable")) {
      QVERIFY(!HomeFixture::child(s->myCard("e1"), "courseTeacher"));
      QVERIFY(!HomeFixture::child(s->availableCard("c4"), "newCourseBadge"));
    }
  }

  // The first load succeeds and the profile vanishes afterwards, so this also covers an error that
  // replaces content already on screen.
  void missingStudentRecordStopsTheLoad() {
    QVERIFY(s->openHome());
    s->backend().db().remove("profiles", [](const Json&) { return true; });
    s->backend().clearRequests();
    // Created before the click so that the end of the reload cannot be missed. The string form of
    // the signal is looked up at run time on the widget that page() returns.
    QSignalSpy finished(s->page(), SIGNAL(dashboardLoadFinished()));
    s->in<QToolButton>(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(s->text(QStringLiteral("dashboardErrorText")), QString("تعذر العثور على بيانات الطالب."));
    // The available courses are not loaded after a missing record.
    QVERIFY(tableReads(s->backend(), "courses").filter("join_code").isEmpty());
  }

  void retryAndRefreshReload() {
    QVERIFY(s->openHome());
    s->backend().clearRequests();
    auto* refresh = s->in<QToolButton>(QStringLiteral("refreshButton"));
    refresh->click();
    // While the dashboard loads the refresh button is off.
    QVERIFY(!refresh->isEnabled());
    QTRY_VERIFY(refresh->isEnabled());
    QVERIFY(HomeFixture::waitLoaded(qobject_cast<StudentDashboardPage*>(s->page())));
    // One read of enrollments shows that one click caused one load.
    QCOMPARE(tableReads(s->backend(), "enrollments").size(), 1);

    // Scrolling up past the top of the body pulls a reload too.
    s->backend().clearRequests();
    QWidget* viewport = s->in<QScrollArea>(QStringLiteral("dashboardScroll"))->viewport();
    // Sends two upward wheel notches of 120 units each, while the body already stands at its top.
    for (int i = 0; i < 2; ++i) {
      QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(viewport, &wheel);
    }
    QVERIFY(s->in(QStringLiteral("pullRefreshIndicator"))->isVisible());
    QTRY_VERIFY(!s->in(QStringLiteral("pullRefreshIndicator"))->isVisible());
    // Two notches still have to result in a single reload.
    QCOMPARE(tableReads(s->backend(), "enrollments").size(), 1);
  }

  // Covers both sides of the cap: 99 is printed as it is, 100 becomes 99+.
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
    // The seed already holds unread rows for this student, which would be added to the count.
    s->backend().db().clear("notifications");
    for (int i = 0; i < unread; ++i)
      s->backend().db().insert("notifications", Json{{"id", "n" + std::to_string(i)}, {"user_id", "u-stu"}, {"is_read", false}});
    QVERIFY(s->openHome());
    auto* label = s->in<QLabel>(QStringLiteral("notificationsBadge"));
    QCOMPARE(label->isVisible(), !badge.isEmpty());
    if (!badge.isEmpty()) QCOMPARE(label->text(), badge);
    // The highlight card is not capped, so for 100 unread notifications it shows 100 while the
    // badge shows 99+.
    QCOMPARE(s->text(QStringLiteral("highlightNotificationsValue")), QString::number(unread));
  }

  void heartbeatEveryPeriodUntilClosed() {
    // 30 s become 30 ms; the page is laid over the root navigator so the guard's limits stay real.
    QVERIFY(s->openHome());
    s->backend().clearRequests();
    // Set before the page is constructed, so that its heartbeat timer starts with the short
    // period.
    tx::setTimeScale(0.001);
    auto* page = new StudentDashboardPage;
    QPointer<StudentDashboardPage> guard(page);
    // The navigator and page are passed as arguments and not captured: arguments are copied into
    // the coroutine's frame, whereas captures would die with the temporary lambda while the
    // coroutine is still suspended in push.
    tx::detach([](tx::Navigator* n, QWidget* p) -> QCoro::Task<> { co_await n->push(p); }(s->navigator(), page), "push");
    const QString beat = QStringLiteral("/rest/v1/rpc/student_presence_heartbeat");
    // Four beats cannot come from opening the page alone, so the timer must be repeating.
    QTRY_VERIFY(s->requestsTo(beat) >= 4);
    s->navigator()->pop();
    // The QPointer turns null when the page is destroyed, so the counting below starts after the
    // page is really gone.
    QTRY_VERIFY(!guard);
    // Beats already on their way still land, however slow the machine; then five periods in a row
    // pass without one, which a running timer would not allow.
    int landed = s->requestsTo(beat), quiet = 0;
    // A changed count sets quiet back to 0. With counts 4, 5, 5, 5, 5, 5, 5 the late fifth beat
    // resets it and the next five steps bring it to 5. The limit of 100 steps ends the loop after
    // about 3 seconds even if beats never stop.
    for (int step = 0; step < 100 && quiet < 5; ++step) {
      QTest::qWait(30);
      const int now = s->requestsTo(beat);
      quiet = now == landed ? quiet + 1 : 0;
      landed = now;
    }
    QCOMPARE(quiet, 5);
    tx::setTimeScale(1.0);
  }

  void heartbeatOnReturnToForeground() {
    QVERIFY(s->openHome());
    const QString beat = QStringLiteral("/rest/v1/rpc/student_presence_heartbeat");
    // Opening the page sends the first beat. Time runs at normal scale here, so the next periodic
    // one is 30 seconds away and cannot disturb the counts.
    QTRY_COMPARE(s->requestsTo(beat), 1);
    // The signals are emitted by hand, so the test does not depend on the window system changing
    // the application's state.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    QTest::qWait(50);
    // Going to the background must not send a beat; becoming active again sends exactly one.
    QCOMPARE(s->requestsTo(beat), 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(s->requestsTo(beat), 2);
  }

  void signedOutSendsNothing() {
    QVERIFY(s->openHome());
    // The session ends before the new page is made, and the log is cleared after that, so whatever
    // is counted below was sent without a user.
    testing::await(s->auth().signOut());
    s->backend().clearRequests();
    tx::setTimeScale(0.001);
    auto* page = new StudentDashboardPage;
    tx::detach([](tx::Navigator* n, QWidget* p) -> QCoro::Task<> { co_await n->push(p); }(s->navigator(), page), "push");
    QVERIFY(HomeFixture::waitLoaded(page));
    // At this scale the heartbeat period is 30 ms, so 150 ms spans about five periods in which a
    // running timer would show itself.
    QTest::qWait(150);
    tx::setTimeScale(1.0);
    QCOMPARE(page->findChild<QLabel*>("dashboardErrorText")->text(), QString("تعذر العثور على بيانات الطالب."));
    // Returning to the foreground is the other trigger for a beat and must stay silent too without
    // a session.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(30);
    QCOMPARE(s->requestsTo("/rest/v1/rpc/student_presence_heartbeat"), 0);
    QCOMPARE(s->requestsTo("/rest/v1/notifications"), 0);
    QCOMPARE(s->requestsTo("/rest/v1/course_withdrawal_requests"), 0);
    QVERIFY(!page->findChild<QLabel*>("notificationsBadge")->isVisible());
    // Takes the pushed page off again, because the fixture and its navigator are shared with the
    // following slots.
    s->navigator()->pop();
  }

  // Checks the default, the saved value and the fallback in turn; each step builds on what the
  // previous one left in the store.
  void expandStateSurvivesReopening() {
    QVERIFY(s->openHome());
    QVERIFY(s->in(QStringLiteral("availableCoursesBody"))->isVisible());
    QCOMPARE(s->text(QStringLiteral("availableCoursesSubtitle")), QString("استكشف المقررات وابحث عن معلمك"));
    QTest::mouseClick(s->in(QStringLiteral("availableCoursesHeader")), Qt::LeftButton);
    QVERIFY(!s->in(QStringLiteral("availableCoursesBody"))->isVisible());
    QCOMPARE(s->text(QStringLiteral("availableCoursesSubtitle")), QString("اضغط لعرض المقررات والبحث فيها"));
    // Folding hides the body but keeps the count in the header visible.
    QVERIFY(s->in(QStringLiteral("availableCoursesCount"))->isVisible());
    const auto stored = tx::BoxStore::open("student_dashboard_settings").get("available_courses_expanded");
    // Checks that a value exists before comparing it: a missing entry would also open the section
    // and so must not be mistaken for a stored state.
    QVERIFY(stored && *stored == Json(false));

    // A new page (and a reopened store) reads the folded state back.
    tx::BoxStore::close();
    // Closing and initializing on the same folder forces the value to come from disk and not from
    // a box still in memory.
    tx::BoxStore::initialize(s->boxFolder);
    QVERIFY(s->openHome());
    QVERIFY(!s->in(QStringLiteral("availableCoursesBody"))->isVisible());

    // Anything stored that is no bool opens the section.
    tx::BoxStore::open("student_dashboard_settings").put("available_courses_expanded", Json("no"));
    QVERIFY(s->openHome());
    QVERIFY(s->in(QStringLiteral("availableCoursesBody"))->isVisible());
  }

  // A course is new from the moment of its announcement until just before 7 days have passed; both
  // a future time and exactly 7 days fall outside.
  void newCourseRule_data() {
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("isNew");
    const QDateTime now = home::testNow();
    QTest::addRow("just now") << now.toString(Qt::ISODate) << true;
    // The same instant written with an offset: 2026-01-03 13:00 UTC becomes 16:00+03:00. Ignoring
    // the offset would shift the age by three hours.
    QTest::addRow("6 days 23 hours, offset form")
        << now.addSecs(-(6 * 86400 + 23 * 3600)).toOffsetFromUtc(3 * 3600).toString(Qt::ISODate) << true;
    // Builds 2026-01-10 11:00:00.000456+00:00, with six fraction digits and a space in place of
    // the T, which the parser has to accept.
    QTest::addRow("microseconds and a space")
        << now.addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss.zzz") + "456+00:00" << true;
    QTest::addRow("exactly 7 days") << now.addDays(-7).toString(Qt::ISODate) << false;
    QTest::addRow("in the future") << now.addSecs(60).toString(Qt::ISODate) << false;
    QTest::addRow("not a time") << "soon" << false;
    // A null string marks the case in which the course has no announcement field at all.
    QTest::addRow("none") << QString() << false;
  }
  void newCourseRule() {
    QFETCH(QString, announced);
    QFETCH(bool, isNew);
    Json course = Json::object();
    // The key is left out for a null string, so the rule is tested on an absent field and not on
    // an empty text.
    if (!announced.isNull()) course["announcement_sent_at"] = tx::toStd(announced);
    // The rule takes the current time as an argument, so this check needs neither a page nor the
    // installed clock.
    QCOMPARE(StudentDashboardPage::isNewCourse(course, home::testNow()), isNew);
  }
};

QTEST_MAIN(TstStudentHome)
#include "tst_student_home.moc"
