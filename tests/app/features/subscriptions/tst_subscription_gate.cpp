/*
 * Runs the real subscription gate against a local backend and an injected clock, and checks its
 * state, its visible screen and the requests it sent. A typical test stores a profile and
 * subscription rows, opens the gate, waits for its first check to finish, then changes the rows,
 * the clock or the backend's answers and watches the next check. One host and one clock serve the
 * whole run, so the setup before each test has to undo what the previous one left. Rows,
 * interceptors and held requests must be in place before the gate is shown, because its first
 * check starts by itself.
 */
#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/subscriptions/presentation/teacher_subscription_renewal_page.h"
#include "app/main/app_routes.h"
#include "localbackend/database.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using testing::PageHost;
using testing::Role;
using tx::Json;
using State = TeacherSubscriptionGate::State;

namespace {
// The fixed present of the suite, in UTC. Row dates are offsets from it and the clock is set back
// to it before each test, so results do not depend on the day or time zone of the run.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-06-01T10:00:00.000Z"), Qt::ISODateWithMs);

const QString kNetworkText = QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");

// Writes whole seconds with a trailing Z: at(0) gives 2026-06-01T10:00:00Z and at(-1) gives
// 2026-06-01T09:59:59Z.
QString at(qint64 secondsFromNow) { return kNow.addSecs(secondsFromNow).toString(Qt::ISODate); }

// The page the gate wraps in these tests: a plain widget that counts how often it was built.
int builtPages = 0;
// The gate receives this function instead of a finished page, so the counter tells a page that was
// kept from one that was built again. The object name is what shownView reports for the open gate.
QWidget* makeToolsPage(QWidget* parent) {
  ++builtPages;
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("toolsPage"));
  return page;
}

// The screen the gate shows now: the page's name while open, else the name of the blocked view.
QString shownView(TeacherSubscriptionGate* gate) {
  // State and widget must agree: an Active gate whose page is missing or hidden does not count as
  // open. isVisible also needs visible ancestors, so the gate has to be on screen before this is
  // asked.
  if (gate->state() == State::Active && gate->child() && gate->child()->isVisible()) return gate->child()->objectName();
  for (const char* name : {"subscriptionLoadingView", "subscriptionUnavailableView", "subscriptionUnauthorizedView",
                           "subscriptionExpiredView"})
    if (auto* view = gate->findChild<QWidget*>(QString::fromLatin1(name)); view && view->isVisible())
      return QString::fromLatin1(name);
  // An empty name matches no expected view, so a gate that shows none of its screens fails the
  // comparison.
  return {};
}
}  // namespace

// The gate around the teacher tools: who passes, what the blocked screens show and offer, and
// the re-check every minute.
class TstSubscriptionGate : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The services get this clock's address, so the gate's idea of now moves only through set and
  // advance. QTimer still runs in real time, which lets a test speed up the checks without ageing
  // the subscriptions.
  tx::ManualClock clock{kNow};
  QString teacher;

  lb::Database& db() { return host->backend.db(); }
  // The signed-in teacher's subscriptions are exactly these rows.
  void setSubscriptions(const QList<Json>& rows) {
    // Clears the rows of every teacher, not just the signed-in one, so nothing from an earlier
    // test remains in the table.
    db().remove(QStringLiteral("teacher_subscriptions"), [](const Json&) { return true; });
    for (const Json& row : rows) db().insert(QStringLiteral("teacher_subscriptions"), row);
  }
  // Offsets are seconds from kNow, not from the clock's present value, so advancing the clock does
  // not shift rows made later. For example, -3600 and 3600 give a row from 09:00 to 11:00 UTC.
  // Rows that exist together need different ids.
  Json subscription(const QString& status, qint64 startsIn, qint64 endsIn, const QString& id = QStringLiteral("s1")) {
    return Json{{"id", tx::toStd(id)},
                {"teacher_id", tx::toStd(teacher)},
                {"status", tx::toStd(status)},
                {"starts_at", tx::toStd(at(startsIn))},
                {"ends_at", tx::toStd(at(endsIn))},
                {"plan_name", "سنوي"}};
  }
  // Stores both values exactly as given, blanks and capitals included, in the row of the signed-in
  // user. It changes an existing row, so it has no effect once that profile has been removed.
  void setProfile(const QString& role, const QString& status) {
    db().update(
        QStringLiteral("profiles"), [this](const Json& r) { return tx::textOf(r, "id") == teacher; },
        Json{{"role", tx::toStd(role)}, {"status", tx::toStd(status)}});
  }
  // A gate over the tools page, shown as the route shows it; waits for its first check.
  TeacherSubscriptionGate* openGate() {
    auto* gate = new TeacherSubscriptionGate(host->app(), makeToolsPage);
    host->show(gate);
    // A QVERIFY here would only leave this helper, so a timeout is returned as null and the
    // calling test checks it. A check counts as finished whatever its result, including one that
    // failed or sent no request.
    return QTest::qWaitFor([gate] { return gate->finishedChecks() > 0; }) ? gate : nullptr;
  }
  // Counts from the moment of the call, so a check already on its way satisfies the wait as well
  // as one started later.
  bool nextCheck(TeacherSubscriptionGate* gate) {
    const int before = gate->finishedChecks();
    return QTest::qWaitFor([gate, before] { return gate->finishedChecks() > before; });
  }

 private slots:
  // Builds the host once for all tests. The services are replaced by a set that uses the test
  // clock, and this must come before the routes are installed, since the routes take the services.
  void initTestCase() {
    host = std::make_unique<PageHost>();
    host->services =
        std::make_shared<AppServices>(*host->client, NetworkStatusService::instance(), host->launcher, &clock);
    installAppRoutes(appRoutes(host->services), host->services);
    // The router drives the host's navigator, so pages opened by the gate's buttons can be found
    // through host->page().
    appRouter().setNavigator(&host->navigator);
  }
  void cleanupTestCase() {
    // Takes the last gate off the screen while the client, the backend and the services it uses
    // still exist.
    host->show(new QWidget);
    host.reset();
  }
  void init() {
    tx::setTimeScale(1.0);
    clock.set(kNow);
    builtPages = 0;
    // The previous test's gate is replaced and its deferred deletion carried out at once.
    // Otherwise its timer, often sped up to a few milliseconds, could send requests into the next
    // test.
    host->show(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->backend.setInterceptor({});
    host->backend.holdRequests({});
    // Releasing one answer at a time until none is left empties the queue after a test that
    // stopped early. The hold rule is removed first so that new requests are not caught again.
    while (host->backend.releaseHeld()) {
    }
    // Signing in comes last, when no interceptor can disturb it, and restores the session that the
    // sign-out tests end. The row helpers depend on this id.
    teacher = host->signInAs(Role::Teacher);
  }
  void cleanup() { tx::setTimeScale(1.0); }

  // Who passes: the profile's role and status as stored, and the teacher's subscription rows
  // measured against the injected clock.
  void access_data() {
    // An empty role stands for a missing profile row. The expected view is an object name as
    // returned by shownView, so the open page and the blocked screens share one column.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("subscriptions");  // a short name of the rows below
    QTest::addColumn<QString>("view");
    QTest::addRow("current subscription") << "teacher"
                                          << "active"
                                          << "current"
                                          << "toolsPage";
    QTest::addRow("several current rows") << "teacher"
                                          << "active"
                                          << "several"
                                          << "toolsPage";
    // An administrator passes on role and status alone; the test also expects that no subscription
    // is requested.
    QTest::addRow("administrator without any") << "admin"
                                               << "active"
                                               << "none"
                                               << "toolsPage";
    QTest::addRow("no subscription") << "teacher"
                                     << "active"
                                     << "none"
                                     << "subscriptionExpiredView";
    QTest::addRow("starts later") << "teacher"
                                  << "active"
                                  << "future"
                                  << "subscriptionExpiredView";
    // The end is exclusive. The row holds 10:00:00Z while the query sends 10:00:00.000Z, the same
    // instant in different text. Compared as plain text the row's end would be the greater one and
    // the tools would open, so the values must be compared as times.
    QTest::addRow("ends right now") << "teacher"
                                    << "active"
                                    << "endsNow"
                                    << "subscriptionExpiredView";
    QTest::addRow("ended") << "teacher"
                           << "active"
                           << "ended"
                           << "subscriptionExpiredView";
    // The dates cover the present, so only the status can turn this row down.
    QTest::addRow("current but not active") << "teacher"
                                            << "active"
                                            << "cancelled"
                                            << "subscriptionExpiredView";
    // A current subscription does not make up for an account that is not active: the profile is
    // judged first and the result is the account view, not the expired one.
    QTest::addRow("pending teacher") << "teacher"
                                     << "pending"
                                     << "current"
                                     << "subscriptionUnauthorizedView";
    QTest::addRow("suspended administrator") << "admin"
                                             << "suspended"
                                             << "none"
                                             << "subscriptionUnauthorizedView";
    QTest::addRow("staff") << "staff"
                           << "active"
                           << "current"
                           << "subscriptionUnauthorizedView";
    QTest::addRow("student") << "student"
                             << "active"
                             << "current"
                             << "subscriptionUnauthorizedView";
    QTest::addRow("parent") << "parent"
                            << "active"
                            << "current"
                            << "subscriptionUnauthorizedView";
    // Roles match exactly. This row and the next one fail if the gate ignores case or trims
    // blanks.
    QTest::addRow("capital letter") << "Teacher"
                                    << "active"
                                    << "current"
                                    << "subscriptionUnauthorizedView";
    QTest::addRow("blanks around") << " teacher "
                                   << "active"
                                   << "current"
                                   << "subscriptionUnauthorizedView";
    QTest::addRow("no profile row") << ""
                                    << ""
                                    << "current"
                                    << "subscriptionUnauthorizedView";
  }
  void access() {
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QString, subscriptions);
    QFETCH(QString, view);
    if (role.isEmpty())
      db().remove(QStringLiteral("profiles"), [this](const Json& r) { return tx::textOf(r, "id") == teacher; });
    else setProfile(role, status);
    // All sets are built and one is stored. In "several", s1 ends at 10:10 and s2 at 10:00 the
    // next day; both are current, so the descending order with a limit of one returns s2.
    const QHash<QString, QList<Json>> rows{
        {"current", {subscription("active", -3600, 3600)}},
        {"several", {subscription("active", -7200, 600, "s1"), subscription("active", -60, 86400, "s2")}},
        {"none", {}},
        {"future", {subscription("active", 60, 86400)}},
        {"endsNow", {subscription("active", -86400, 0)}},
        {"ended", {subscription("active", -86400, -1)}},
        {"cancelled", {subscription("cancelled", -3600, 3600)}}};
    setSubscriptions(rows.value(subscriptions));
    // Drops the requests made while signing in, so the counts below belong to the gate alone.
    host->backend.clearRequests();

    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QTRY_COMPARE(shownView(gate), view);
    // A blocked gate must have no page at all; a hidden one would still be alive behind the
    // blocked screen.
    QCOMPARE(gate->child() != nullptr, view == QLatin1String("toolsPage"));

    const QList<lb::Request> profileReads = host->backend.requestsTo(QStringLiteral("/rest/v1/profiles"), "GET");
    QCOMPARE(profileReads.size(), 1);
    QCOMPARE(profileReads[0].queryValue("select"), QString("role,status"));
    QCOMPARE(profileReads[0].queryValue("id"), "eq." + teacher);
    // Only an active teacher's subscription is asked for, with the filters the backend compares.
    const QList<lb::Request> reads = host->backend.requestsTo(QStringLiteral("/rest/v1/teacher_subscriptions"), "GET");
    // The comparison is as exact as the gate's own, so "Teacher" and a missing profile expect no
    // read. A pending teacher is turned away before the subscription is asked for.
    QCOMPARE(reads.size(), role == QLatin1String("teacher") && status == QLatin1String("active") ? 1 : 0);
    if (!reads.isEmpty()) {
      // Written out by hand instead of taken from kNow, so that the format sent, UTC with
      // milliseconds, is tested too.
      const QString now = QStringLiteral("2026-06-01T10:00:00.000Z");
      // Compares names, values and their order. The start is inclusive (lte) and the end exclusive
      // (gt), so a subscription counts from its first instant up to, but not including, its last.
      QCOMPARE(reads[0].query, (QList<QPair<QString, QString>>{{"select", "ends_at,plan_name"},
                                                               {"teacher_id", "eq." + teacher},
                                                               {"status", "eq.active"},
                                                               {"starts_at", "lte." + now},
                                                               {"ends_at", "gt." + now},
                                                               {"order", "ends_at.desc.nullslast"},
                                                               {"limit", "1"}}));
    }
    // Nothing is written by the gate.
    for (const lb::Request& r : host->backend.requests()) QCOMPARE(r.method, QString("GET"));
  }

  // What each blocked screen says and offers.
  void blockedScreens_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("buttons");
    QTest::addRow("expired") << "teacher"
                             << QStringList{"يلزم اشتراك ساري لاستخدام أدوات المعلم",
                                            "لا يوجد اشتراك ساري مرتبط بحسابك حاليًا."}
                             << QStringList{"عرض الباقات وطلب التجديد", "تحقق من حالة الاشتراك مجددًا"};
    QTest::addRow("unauthorized") << "student" << QStringList{"لا يمكن فتح أدوات المعلم بهذا الحساب"}
                                  << QStringList{"تسجيل الخروج"};
  }
  void blockedScreens() {
    QFETCH(QString, role);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, buttons);
    // With an active status the student is refused for the role alone, and the teacher is stopped
    // only by the missing subscription.
    setProfile(role, QStringLiteral("active"));
    setSubscriptions({});
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QCOMPARE(testing::textIn(gate, "appBarTitle"), QString("اشتراك المعلم"));
    QCOMPARE(gate->findChild<QToolButton*>("subscriptionSupportButton")->toolTip(), QString("الدعم الفني"));
    QCOMPARE(gate->findChild<QToolButton*>("subscriptionBarSignOutButton")->toolTip(), QString("تسجيل الخروج"));
    for (const QString& text : texts) QVERIFY2(testing::labelWithText(gate, text), qPrintable(text));
    for (const QString& text : buttons) {
      auto* button = testing::buttonWithText<QPushButton>(gate, text);
      // Finding the button is not enough, since a search among child widgets also reaches hidden
      // ones.
      QVERIFY2(button && button->isVisible() && button->isEnabled(), qPrintable(text));
    }
    QVERIFY(!gate->findChild<QWidget*>("toolsPage"));
    if (role == QLatin1String("teacher")) QVERIFY(testing::saveScreenshot(gate, "subscription_gate_expired"));
  }

  // A failed check closes the tools without calling the subscription expired; the retry shows
  // the loading view and opens them once the backend answers.
  void failedCheck_data() {
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("error");
    QTest::addRow("backend error") << false << QString("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
    QTest::addRow("connection lost") << true << kNetworkText;
  }
  void failedCheck() {
    QFETCH(bool, dropped);
    QFETCH(QString, error);
    setSubscriptions({subscription("active", -3600, 3600)});
    // Only the subscription read fails. The profile read still succeeds, so the gate knows an
    // active teacher is asking and the failure falls in the second step of the check.
    host->backend.setInterceptor([dropped](const lb::Request& r) -> std::optional<lb::Reply> {
      if (!r.path.startsWith(QLatin1String("/rest/v1/teacher_subscriptions"))) return std::nullopt;
      return dropped ? lb::Reply::drop() : lb::postgrestError(500, "XX000", "boom");
    });
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QCOMPARE(shownView(gate), QString("subscriptionUnavailableView"));
    QVERIFY(testing::labelWithText(gate, "تعذر التحقق من الاشتراك"));
    QVERIFY(testing::labelWithText(
        gate, "لم نتمكن من الاتصال بقاعدة البيانات. الأدوات محمية مؤقتًا، ولم نعتبر اشتراكك منتهيًا."));
    QCOMPARE(testing::textIn(gate, "subscriptionErrorText"), error);
    QVERIFY(!gate->child());

    host->backend.setInterceptor({});
    // The spy starts after the first check, so it records just the changes caused by the retry:
    // Loading, then Active.
    QSignalSpy states(gate, &TeacherSubscriptionGate::stateChanged);
    testing::buttonWithText<QPushButton>(gate, "إعادة المحاولة")->click();
    QVERIFY(nextCheck(gate));
    QCOMPARE(states.size(), 2);
    QCOMPARE(states[0][0].value<State>(), State::Loading);
    QCOMPARE(states[1][0].value<State>(), State::Active);
    QCOMPARE(shownView(gate), QString("toolsPage"));
    QVERIFY(!gate->errorText());
  }

  // The minute's re-check runs in every state without the loading view: a subscription that ends
  // while the tools are open closes them, a lost connection turns them unavailable, and a check
  // that lets the teacher in again builds the page afresh.
  void periodicCheck() {
    // Ends at 10:00:30. The clock stays at 10:00:00 until the test advances it by 60 seconds, so
    // the row is current at first however long the real waiting takes, and is over at 10:01:00.
    setSubscriptions({subscription("active", -3600, 30)});
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    // The minute's timer runs from the start; the test lets it strike every few milliseconds.
    auto* timer = gate->findChild<QTimer*>("subscriptionRecheckTimer");
    QVERIFY(timer && timer->isActive());
    // The interval has to be read before start(20), which overwrites it.
    QCOMPARE(timer->interval(), 60000);
    timer->start(20);
    QCOMPARE(shownView(gate), QString("toolsPage"));
    // Becomes null when the page is destroyed, which shows that closing the tools deletes the page
    // and does not just hide it.
    QPointer<QWidget> first = gate->child();
    QSignalSpy states(gate, &TeacherSubscriptionGate::stateChanged);

    QVERIFY(nextCheck(gate));
    QCOMPARE(shownView(gate), QString("toolsPage"));  // still current
    clock.advance(std::chrono::seconds(60));
    QTRY_COMPARE(gate->state(), State::Expired);
    QCOMPARE(shownView(gate), QString("subscriptionExpiredView"));
    QTRY_VERIFY(!first);  // the open page went with the tools

    // Drops the profile read as well, so here the check fails in its first step.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.startsWith(QLatin1String("/rest/v1/"))) return lb::Reply::drop();
      return std::nullopt;
    });
    QTRY_COMPARE(gate->state(), State::Unavailable);
    QCOMPARE(gate->errorText(), std::optional<QString>(kNetworkText));
    host->backend.setInterceptor({});
    // With the connection back, the same ended row gives Expired again: an unavailable gate
    // recovers through the timer, without a button.
    QTRY_COMPARE(gate->state(), State::Expired);

    // Runs from 09:59 to 10:00 the next day. It needs its own id because the ended row s1 is still
    // in the table.
    db().insert(QStringLiteral("teacher_subscriptions"), subscription("active", -60, 86400, "renewed"));
    QTRY_COMPARE(gate->state(), State::Active);
    QCOMPARE(shownView(gate), QString("toolsPage"));
    // One build at opening and one after the renewal. The repeated checks in between, which found
    // the tools still allowed, kept the existing page.
    QCOMPARE(builtPages, 2);
    for (const auto& change : states) QVERIFY(change[0].value<State>() != State::Loading);
    QVERIFY(nextCheck(gate));  // the timer keeps running while the tools are open
    QCOMPARE(gate->state(), State::Active);
  }

  // Checks overlap when a button is pressed while the minute's check is on its way. The newest
  // check decides: the older answer arriving afterwards neither closes the tools the newer one
  // opened nor opens them again after the subscription ended.
  void olderAnswerArrivingLateIsDropped_data() {
    QTest::addColumn<bool>("olderSaysActive");
    QTest::addRow("older expired after newer active") << false;
    QTest::addRow("older active after newer expired") << true;
  }
  void olderAnswerArrivingLateIsDropped() {
    QFETCH(bool, olderSaysActive);
    setSubscriptions({});
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QCOMPARE(gate->state(), State::Expired);

    // The minute's check: its answer is taken now and reaches the client late.
    if (olderSaysActive) setSubscriptions({subscription("active", -3600, 3600)});
    host->backend.holdRequests(
        [](const lb::Request& r) { return r.path == QLatin1String("/rest/v1/teacher_subscriptions"); });
    auto* timer = gate->findChild<QTimer*>("subscriptionRecheckTimer");
    // A single shot starts exactly one timed check, at the next turn of the event loop, so one
    // answer is held and no further tick can become the newest check.
    timer->setSingleShot(true);
    timer->start(0);
    QTRY_COMPARE(host->backend.heldCount(), 1);
    // Removes only the rule for new requests. The held answer stays held, while the check started
    // by the button gets through.
    host->backend.holdRequests({});

    // Meanwhile the subscription changes and the teacher asks again.
    setSubscriptions(olderSaysActive ? QList<Json>{} : QList<Json>{subscription("active", -3600, 3600)});
    const int checks = gate->finishedChecks();
    testing::buttonWithText<QPushButton>(gate, "تحقق من حالة الاشتراك مجددًا")->click();
    // The newer check finishes while the older is still held, so it does not wait for it.
    QTRY_COMPARE(gate->finishedChecks(), checks + 1);
    const State newer = olderSaysActive ? State::Expired : State::Active;
    QCOMPARE(gate->state(), newer);
    QPointer<QWidget> page = gate->child();
    QCOMPARE(builtPages, olderSaysActive ? 0 : 1);

    // Started after the newer result is in, so a change recorded here could only come from the
    // late answer.
    QSignalSpy states(gate, &TeacherSubscriptionGate::stateChanged);
    QVERIFY(host->backend.releaseHeld());
    QTRY_VERIFY(!gate->isChecking());
    QCOMPARE(gate->state(), newer);
    QCOMPARE(states.size(), 0);
    QCOMPARE(builtPages, olderSaysActive ? 0 : 1);
    // The same pointer means that the open page was neither closed nor rebuilt. In the expired
    // case both are null.
    QCOMPARE(gate->child(), page.data());
  }

  // While a check is on its way the minute's timer starts no other.
  void timerWaitsForTheRunningCheck() {
    setSubscriptions({subscription("active", -3600, 3600)});
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    // The profile is the first read of a check, so holding it keeps the check running at its
    // start.
    host->backend.holdRequests([](const lb::Request& r) { return r.path == QLatin1String("/rest/v1/profiles"); });
    host->backend.clearRequests();
    auto* timer = gate->findChild<QTimer*>("subscriptionRecheckTimer");
    // Counting the timer's own signals proves that it did strike. A timer that had been stopped
    // would also leave just one request and pass without this.
    QSignalSpy ticks(timer, &QTimer::timeout);
    timer->start(5);
    QTRY_VERIFY(ticks.size() >= 5);
    QCOMPARE(host->backend.heldCount(), 1);
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/")).size(), 1);
    host->backend.holdRequests({});
    const int checks = gate->finishedChecks();
    QVERIFY(host->backend.releaseHeld());
    // More than one check may have finished by now, since the timer still strikes every 5
    // milliseconds; an exact count would be unreliable.
    QTRY_VERIFY(gate->finishedChecks() > checks);
    QCOMPARE(gate->state(), State::Active);
    timer->stop();
  }

  // A gate that goes while its check runs changes nothing and leaves no timer behind.
  void closedDuringCheck() {
    bool held = false;
    host->backend.setInterceptor([&held](const lb::Request& r) -> std::optional<lb::Reply> {
      if (!r.path.startsWith(QLatin1String("/rest/v1/profiles"))) return std::nullopt;
      held = true;
      return lb::Reply::hangForever();
    });
    // openGate cannot be used here: the profile read never gets an answer, so its wait for a
    // finished check would run out. The spy is attached before the gate is shown and so covers the
    // first check as well.
    auto* gate = new TeacherSubscriptionGate(host->app(), makeToolsPage);
    QSignalSpy states(gate, &TeacherSubscriptionGate::stateChanged);
    host->navigator.replaceAll(gate);
    QTRY_VERIFY(held);
    QPointer<QTimer> timer = gate->findChild<QTimer*>("subscriptionRecheckTimer");
    QVERIFY(timer && timer->isActive());
    timer->start(10);
    QPointer<TeacherSubscriptionGate> watched(gate);
    host->show(new QWidget);
    QTRY_VERIFY(!watched);
    // The timer belongs to the gate and is destroyed with it, so no further wait is needed.
    QVERIFY(!timer);
    host->backend.setInterceptor({});
    host->backend.clearRequests();
    // Long enough for about five strikes of a 10 millisecond timer, had one survived.
    QTest::qWait(50);
    QCOMPARE(states.size(), 0);
    QCOMPARE(builtPages, 0);
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/profiles")).size(), 0);
  }

  // Not signed in: the account view without asking the backend.
  void signedOut() {
    testing::await(host->client->auth().signOut());
    host->backend.clearRequests();
    // The check still counts as finished although it sends nothing; otherwise openGate would time
    // out.
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QCOMPARE(shownView(gate), QString("subscriptionUnauthorizedView"));
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/")).size(), 0);
  }

  // Both sign-out controls lead to the sign-in page, also when the service refuses the sign-out.
  void signOut_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("refused");
    // The role selects the screen: a teacher without a subscription gets the expired view, a
    // parent the account view, which has its own sign-out button.
    QTest::addRow("bar button") << "teacher"
                                << "subscriptionBarSignOutButton" << false;
    QTest::addRow("account view button") << "parent"
                                         << "subscriptionSignOutButton" << false;
    QTest::addRow("refused sign-out") << "teacher"
                                      << "subscriptionBarSignOutButton" << true;
  }
  void signOut() {
    QFETCH(QString, role);
    QFETCH(QString, button);
    QFETCH(bool, refused);
    setProfile(role, QStringLiteral("active"));
    setSubscriptions({});
    if (refused)
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        if (r.path.startsWith(QLatin1String("/auth/v1/logout"))) return lb::Reply::json(500, Json{{"msg", "down"}});
        return std::nullopt;
      });
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    // The common base class is used because the bar's control is a QToolButton while the one in
    // the account view may be another kind of button.
    auto* control = gate->findChild<QAbstractButton*>(button);
    QVERIFY(control && control->isVisible());
    control->click();
    QTRY_COMPARE(host->page()->objectName(), QString("LoginPage"));
    // Exactly one request, so a refusal is not retried. The local session must be gone even though
    // the service answered 500.
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/auth/v1/logout"), "POST").size(), 1);
    QVERIFY(!host->client->auth().currentSession());
    host->backend.setInterceptor({});
  }

  // A check asked for from the expired screen always answers, even when nothing changed: the
  // screen tells when it last checked and a message says the subscription is still missing; a
  // renewal request waiting for review is named on the screen.
  void expiredScreenAnswers() {
    setSubscriptions({});
    // setSubscriptions does not touch this table, and a leftover request would show the pending
    // note too early.
    db().remove(QStringLiteral("teacher_subscription_requests"), [](const Json&) { return true; });
    TeacherSubscriptionGate* gate = openGate();
    QVERIFY(gate);
    QCOMPARE(gate->state(), State::Expired);
    auto* pending = gate->findChild<QWidget*>("subscriptionPendingNote");
    QVERIFY(pending && !pending->isVisible());
    // The screen shows local time, so the UTC instant is converted before it is formatted.
    QCOMPARE(testing::textIn(gate, "subscriptionCheckedText"),
             QStringLiteral("آخر تحقق من الاشتراك: ") + kNow.toLocalTime().toString("HH:mm"));

    // Seven minutes change the HH:mm text, so the later comparison fails if the screen keeps the
    // time of the first check.
    clock.advance(std::chrono::minutes(7));
    db().insert(QStringLiteral("teacher_subscription_requests"), Json{{"id", "r1"},
                                                                      {"teacher_id", tx::toStd(teacher)},
                                                                      {"status", "pending_review"},
                                                                      {"plan_name", "سنوي"}});
    // Clears earlier messages, since the list is compared as a whole and must hold exactly one.
    tx::SnackBar::clearHistory();
    const int checks = gate->finishedChecks();
    QVERIFY(testing::tap(testing::buttonWithText<QPushButton>(gate, "تحقق من حالة الاشتراك مجددًا")));
    QTRY_COMPARE(gate->finishedChecks(), checks + 1);
    QCOMPARE(gate->state(), State::Expired);
    QCOMPARE(testing::snackTexts(), QStringList{"تم التحقق: لا يوجد اشتراك ساري حتى الآن."});
    QCOMPARE(testing::textIn(gate, "subscriptionCheckedText"),
             QStringLiteral("آخر تحقق من الاشتراك: ") + kNow.addSecs(7 * 60).toLocalTime().toString("HH:mm"));
    // The pointer was taken before the second check, so the note is the same widget made visible
    // and not a new one.
    QVERIFY(pending->isVisible());
    QCOMPARE(testing::textIn(gate, "subscriptionPendingTitle"), QString("لديك طلب اشتراك قيد المراجعة"));
    QVERIFY(testing::saveScreenshot(gate, QStringLiteral("subscription_gate_pending")));
    db().remove(QStringLiteral("teacher_subscription_requests"), [](const Json&) { return true; });
  }

  // Support and renewal open over the gate; coming back from the renewal page checks again with
  // the loading view, and a request sent there does not open the tools by itself.
  void waysOut() {
    setSubscriptions({});
    // Puts a plain page underneath and pushes the gate on top, so that the gate is itself an entry
    // the pages opened from it can return to.
    host->show(new QWidget);
    auto* gate = new TeacherSubscriptionGate(host->app(), makeToolsPage);
    host->push(gate);
    QTRY_COMPARE(gate->state(), State::Expired);

    gate->findChild<QToolButton*>("subscriptionSupportButton")->click();
    QTRY_COMPARE(host->page()->objectName(), QString("TeacherSupportPage"));
    QVERIFY(host->leaveByBackButton() || QTest::qWaitFor([&] { return host->page() == gate; }));
    QTRY_VERIFY(host->page() == gate);

    const int checks = gate->finishedChecks();
    testing::buttonWithText<QPushButton>(gate, "عرض الباقات وطلب التجديد")->click();
    QTRY_VERIFY(qobject_cast<TeacherSubscriptionRenewalPage*>(host->page()));
    // Opening the renewal page starts no check; the count rises only after coming back.
    QCOMPARE(gate->finishedChecks(), checks);
    QSignalSpy states(gate, &TeacherSubscriptionGate::stateChanged);
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::Escape));
    QTRY_VERIFY(host->page() == gate);
    QTRY_COMPARE(gate->finishedChecks(), checks + 1);
    // Loading and then Expired: returning goes through the loading view, unlike the timer's check,
    // and the rows still decide the result.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states[0][0].value<State>(), State::Loading);
    QCOMPARE(gate->state(), State::Expired);
  }
};

// Creates the application object that widgets need and runs the private slots in order. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TstSubscriptionGate)
#include "tst_subscription_gate.moc"
