/*
 * Runs the administrator home page and its state object against a local backend, from the access
 * decision to sign-out. One PageHost serves the whole run and holds the navigator, the client and
 * the backend; init() empties and reseeds it before each row. A test signs in, adds its rows and
 * sets the permission keys before it calls openHome(), because the page reads them while it opens.
 * openHome() waits on the state's flags and counters, after which the test compares the state, the
 * widgets found by name and the requests the backend recorded.
 */
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/shape_grid.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/presentation/admin_dashboard_page.h"
#include "app/features/admin/presentation/admin_dashboard_state.h"
#include "app/main/app_routes.h"
#include "localbackend/demo_handlers.h"
#include "localbackend/realtime_service.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using adminhome::AccountCheck;
using adminhome::authRows;
using adminhome::InfoRow;
using adminhome::kSupportKey;
using adminhome::ManagementTile;
using adminhome::managementTiles;
using adminhome::profileRows;
using adminhome::readAccountCheck;
using adminhome::sideMargin;
using adminhome::statShape;
using adminhome::tileShape;
using testing::PageHost;
using testing::Role;
using tx::Json;

namespace {

// The id also ends the name of the administrator's support channel, so the channel checks below
// depend on it.
const QString kAdmin = QStringLiteral("u-admin");
const QString kAssistant = QStringLiteral("u-assistant");

// Searches the whole tree below root by object name and type. A null root gives null, so calls can
// be nested, as with the retry button inside the error panel.
template <typename T = QWidget>
T* child(QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

QString text(QWidget* root, const QString& name) { return testing::textIn(root, name); }

// What the home knows, as its part holds it.
const AdminDashboardState& stateOf(const AdminDashboardPage* page) { return *page->findChild<AdminDashboardState*>(); }

// Teachers t1 (active) and t2 (suspended), students s1 (active), s2 (blocked) and s3 (active),
// parent p1, courses c1 and c2; teachers' support messages: two unread, one read; one from an
// administrator.
Json platformRows() {
  // By these rows the unread support count is 2, from m1 and m2: m3 has been read, and m4 is
  // unread but comes from an administrator. Together with the administrator's own profile the six
  // profiles make 7 users.
  return Json::parse(R"json({
  "profiles": [
    {"id": "t1", "full_name": "T1", "role": "teacher", "status": "active"},
    {"id": "t2", "full_name": "T2", "role": "teacher", "status": "suspended"},
    {"id": "s1", "full_name": "S1", "role": "student", "status": "active"},
    {"id": "s2", "full_name": "S2", "role": "student", "status": "blocked"},
    {"id": "s3", "full_name": "S3", "role": "student", "status": "active"},
    {"id": "p1", "full_name": "P1", "role": "parent", "status": "active"}],
  "courses": [{"id": "c1", "title": "A", "teacher_id": "t1"}, {"id": "c2", "title": "B", "teacher_id": "t1"}],
  "support_messages": [
    {"id": "m1", "ticket_id": "k1", "sender_role": "teacher", "admin_read_at": null},
    {"id": "m2", "ticket_id": "k1", "sender_role": "teacher", "admin_read_at": null},
    {"id": "m3", "ticket_id": "k1", "sender_role": "teacher", "admin_read_at": "2026-11-02T10:00:00Z"},
    {"id": "m4", "ticket_id": "k1", "sender_role": "admin", "admin_read_at": null}]
  })json");
}

// Every tile, visible or not, by name.
QStringList visibleTiles(QWidget* page) {
  // Collects the names of the tiles that are shown, in the order of managementTiles(), so expected
  // lists must follow that order. isVisibleTo() asks whether a tile would show if the page did,
  // which keeps the answer independent of the window's own state.
  QStringList out;
  for (const ManagementTile& tile : managementTiles())
    if (auto* card = child(page, tile.name); card && card->isVisibleTo(page)) out << tile.name;
  return out;
}

// Saves a picture of the widget under the test binary directory, or under the current directory
// when the variable is not set. It gives false when the file cannot be written.
bool shot(QWidget* widget, const QString& name) {
  const QString dir =
      qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  // Handling one layout event can post further ones, so several rounds run before the picture is
  // taken.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace

// The administrator home against the local backend: who may enter, what each role sees, the
// figures (counted by the backend), the support badge and its live channel, the account check.
class TstAdminHome : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // Replaces the keys the backend will answer from now on. An open page keeps its old keys until
  // it reads them again, so the tests pair this with a refresh or a return to the home.
  void permissions(const QStringList& keys) {
    host->backend.registerRpcResult(QStringLiteral("admin_assistant_my_permissions"), tx::toJson(keys));
  }

  // Opens the home and returns it once its first reads are done, or null after ten seconds.
  // Callers check the pointer themselves, because QVERIFY returns without a value and cannot be
  // used in a function that returns one.
  AdminDashboardPage* openHome() {
    auto* page = new AdminDashboardPage(host->app());
    host->show(page);
    const bool settled = QTest::qWaitFor(
        [&] {
          // Access may be resolved while the figures are still loading, so both flags are needed.
          if (!stateOf(page).isAccessResolved() || stateOf(page).isLoading()) return false;
          // For users who follow support the first unread count has to be in as well; otherwise a
          // badge check could run too early and see zero. The others never start that count, and
          // waiting for it would run into the timeout.
          const bool follows = stateOf(page).isPrimaryAdmin() || stateOf(page).permissions().contains(kSupportKey);
          return !follows || stateOf(page).supportCountsFinished() > 0;
        },
        10000);
    return settled ? page : nullptr;
  }

  // Goes back from the top page and waits until the home alone is left. A failed check returns
  // from this helper and not from the calling test, which goes on with the failure recorded.
  void leaveTop() {
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::BackButton));
    QTRY_COMPARE(host->navigator.depth(), 1);
  }

 private slots:
  // Runs once. The host comes first because the routes are built from its services, and the router
  // needs its navigator before a route can open a page.
  void initTestCase() {
    host = std::make_unique<PageHost>();
    installAppRoutes(appRoutes(host->services), host->services);
    appRouter().setNavigator(&host->navigator);
    host->makeProcessWide();
  }
  // Frees the host while the application object still exists, as widgets require.
  void cleanupTestCase() { host.reset(); }
  // Runs before each test function and again before each data row.
  void init() {
    // An empty page replaces the last test's home before the session and the tables under it are
    // taken away.
    host->show(new QWidget);
    // deleteLater() normally waits for an event loop to take its turn, so the pending deletions
    // are carried out here. Otherwise an old page could still react to the sign-out below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->navigator.resize(1280, 800);
    // Leaves each test without a session; the signed-out row of refused() relies on it.
    if (host->client->auth().currentSession()) testing::await(host->client->auth().signOut());
    host->backend.setInterceptor({});
    // Tables are emptied before the seed is loaded, so rows added by an earlier test do not remain
    // next to it.
    host->backend.db().dropAll();
    // Two tests lower the row cap, so it is lifted again here.
    host->backend.db().setMaxRows(std::nullopt);
    host->backend.loadSeed(testing::sharedSeed());
    // Without this the keys of the previous test would still be answered. Tests for an assistant
    // without keys depend on this empty list.
    permissions({});
    // Comes after the sign-out, so that the request counts of a test do not include this
    // preparation.
    host->backend.clearRequests();
    tx::SnackBar::clearHistory();
  }

  // ---- the parts' rules ---------------------------------------------------------------------

  void gridShapes_data() {
    // The widths sit on the breakpoints: 379 and 380 differ in ratio, 519 and 520 in the number of
    // columns. At 600 the margin grows from 16 to 28, at 800 a third column appears and at 1200 a
    // fourth.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileRatio");
    QTest::addColumn<double>("statRatio");
    QTest::addColumn<int>("margin");
    QTest::addRow("379") << 379 << 1 << 2.2 << 2.5 << 16;
    QTest::addRow("380") << 380 << 1 << 2.0 << 2.25 << 16;
    QTest::addRow("519") << 519 << 1 << 2.0 << 2.25 << 16;
    QTest::addRow("520") << 520 << 2 << 2.0 << 2.25 << 16;
    QTest::addRow("600") << 600 << 2 << 1.5 << 1.75 << 28;
    QTest::addRow("800") << 800 << 3 << 1.5 << 1.75 << 28;
    QTest::addRow("1000") << 1000 << 3 << 1.55 << 1.85 << 28;
    QTest::addRow("1200") << 1200 << 4 << 1.55 << 1.85 << 28;
  }
  void gridShapes() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, tileRatio);
    QFETCH(double, statRatio);
    QFETCH(int, margin);
    QCOMPARE(tileShape(width).columns, columns);
    QCOMPARE(statShape(width).columns, columns);
    // QCOMPARE compares doubles with a tolerance, so ratios such as 1.55 need no exact binary
    // match.
    QCOMPARE(tileShape(width).ratio, tileRatio);
    QCOMPARE(statShape(width).ratio, statRatio);
    QCOMPARE(sideMargin(width), margin);
  }

  void accountCheckRows_data() {
    // Each row holds a raw reply and the lines the result dialog would be given for it.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("profile");  // "label=value"
    QTest::addColumn<QStringList>("auth");
    // The message is trimmed, and the null error leaves no line behind.
    QTest::addRow("everything")
        << R"({"success": true, "message": "  تم الفحص ", "profile": {"full_name": "Old", "role": "teacher", "status": "active"},
               "auth": {"found": true, "email": "old@x.test", "error": null}})"
        << true << "تم الفحص" << QStringList{"الاسم=Old", "الدور=teacher", "الحالة=active"}
        << QStringList{"هل الحساب موجود؟=نعم", "البريد الإلكتروني=old@x.test"};
    // The text "true" is no success. A missing found flag reads as not available instead of no, a
    // blank e-mail is left out, and a blank message becomes empty.
    QTest::addRow("no profile, found missing, blank message")
        << R"({"success": "true", "message": "  ", "auth": {"email": " ", "error": "User not found"}})" << false << ""
        << QStringList{} << QStringList{"هل الحساب موجود؟=غير متاح", "تفاصيل الخطأ=User not found"};
    // A profile that is a text gives no lines and no failure, while an explicit false for found is
    // shown as no.
    QTest::addRow("found false, profile not a map")
        << R"({"success": false, "profile": "x", "auth": {"found": false}})" << false << "" << QStringList{}
        << QStringList{"هل الحساب موجود؟=لا"};
  }
  void accountCheckRows() {
    QFETCH(QString, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QStringList, profile);
    QFETCH(QStringList, auth);
    const Json parsed = tx::parseJson(reply.toUtf8());
    const AccountCheck check = readAccountCheck(AccountCheckReplyRow(parsed));
    // Joins label and value into one text, so a failed comparison prints readable lines and covers
    // wording and order together.
    auto joined = [](const QList<InfoRow>& rows) {
      QStringList out;
      for (const InfoRow& row : rows) out << row.label + QLatin1Char('=') + row.value;
      return out;
    };
    QCOMPARE(check.success, success);
    QCOMPARE(check.message, message);
    QCOMPARE(joined(profileRows(check)), profile);
    QCOMPARE(joined(authRows(check)), auth);
  }

  // ---- who enters -----------------------------------------------------------------------------

  // The home's part on its own, with no screen: who enters, who follows support, why the others
  // are kept out, and what a refresh reads again for each.
  void stateDecides_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("enters");
    QTest::addColumn<bool>("support");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("refreshReads");  // empty: a refresh reads nothing
    // An assistant's refresh starts by reading the keys again, so a request to this path shows
    // that it ran.
    const QString rereadKeys = QStringLiteral("/rest/v1/rpc/admin_assistant_my_permissions");
    // The primary administrator holds no keys and still follows support. A refresh reads the
    // figures, and the courses request stands as the sign of it.
    QTest::addRow("primary administrator") << "admin" << QStringList{} << true << true << "" << "/rest/v1/courses";
    QTest::addRow("assistant with support") << "assistant" << QStringList{"support", "releases"} << true << true << ""
                                            << rereadKeys;
    QTest::addRow("assistant without support") << "assistant" << QStringList{"releases"} << true << false << ""
                                               << rereadKeys;
    // Refused users expect an empty path, which the test takes as no request at all after a
    // refresh.
    QTest::addRow("assistant without a row") << "refused" << QStringList{} << false << false
                                             << AdminDashboardState::refusedText << "";
    QTest::addRow("failed decision") << "failed" << QStringList{} << false << false << "تعذر الوصول"
                                     << "";
  }
  void stateDecides() {
    QFETCH(QString, who);
    QFETCH(QStringList, keys);
    QFETCH(bool, enters);
    QFETCH(bool, support);
    QFETCH(QString, refusal);
    QFETCH(QString, refreshReads);
    // The failed decision is tried with a full administrator, so nothing but the failing read can
    // keep the user out.
    if (who == "admin" || who == "failed") host->signInAs(Role::Admin, kAdmin);
    else host->signInAs(Role::Assistant, kAssistant);
    host->addRows(platformRows());
    // The profile still says assistant; taking away the assistant row alone is enough for a
    // refusal.
    if (who == "refused") host->backend.db().remove("admin_assistants", [](const Json&) { return true; });
    if (who == "failed")
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        // The failure hits the profile read. Returning nullopt for other paths lets those requests
        // be answered as usual.
        if (r.path == QLatin1String("/rest/v1/profiles")) return lb::postgrestError(500, "XX000", "تعذر الوصول");
        return std::nullopt;
      });
    permissions(keys);
    // The state is a child of this widget and is deleted with it when the test ends.
    QWidget owner;
    auto* state = new AdminDashboardState(host->app(), &owner);
    // Connected before open(), so that the first change cannot be missed.
    QSignalSpy changed(state, &AdminDashboardState::changed);
    // Until the decision is in, the state reports loading and lets nobody in, so a page drawn
    // early cannot show a section by mistake.
    QVERIFY(!state->isAccessResolved() && state->isLoading() && !state->mayEnter() && !state->mayWorkSupport());
    state->open();
    QTRY_VERIFY(state->isAccessResolved() && !state->isLoading());
    if (support) QTRY_COMPARE(state->supportCountsFinished(), 1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(state->mayEnter(), enters);
    QCOMPARE(state->isPrimaryAdmin(), who == "admin");
    QCOMPARE(state->isAssistant(), who == "assistant");
    // Compared as sets because the order of the keys carries no meaning.
    QCOMPARE(state->permissions(), QSet<QString>(keys.cbegin(), keys.cend()));
    QCOMPARE(state->mayWorkSupport(), support);
    QCOMPARE(state->supportChannelName().isEmpty(), !support);
    QCOMPARE(state->unreadSupportCount(), support ? 2 : 0);
    // The default of -1 tells a figure that was never loaded from a real zero, as it must be for
    // everyone but the primary administrator.
    QCOMPARE(state->statistics().value("teachers", -1), who == "admin" ? 2 : -1);
    if (enters) QVERIFY(!state->error());
    else QCOMPARE(state->refusal(), refusal);

    // The failure is lifted before the refresh. If the failed case still sends nothing, that is
    // the state's doing and not the backend's.
    host->backend.setInterceptor({});
    host->backend.clearRequests();
    state->refresh();
    if (refreshReads.isEmpty()) {
      // Nothing signals that a request was not sent, so the event loop gets a short time in which
      // a wrong one could go out.
      QTest::qWait(50);
      QCOMPARE(int(host->backend.requests().size()), 0);
    } else {
      QTRY_VERIFY(!host->backend.requestsTo(refreshReads).isEmpty());
    }
  }

  void primaryAdministrator() {
    host->signInAs(Role::Admin, kAdmin);
    host->addRows(platformRows());
    host->backend.clearRequests();
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QVERIFY(stateOf(page).isPrimaryAdmin() && !stateOf(page).isAssistant());
    // The signed-in administrator's own profile is counted with the others.
    const QMap<QString, int> expected{{"users", 7},           {"teachers", 2}, {"active_teachers", 1}, {"students", 3},
                                      {"active_students", 2}, {"parents", 1},  {"courses", 2}};
    // Checked against the sample rows: t1 is the one active teacher, s1 and s3 are the two active
    // students, and 2 teachers, 3 students, 1 parent and the administrator make 7 users.
    QCOMPARE(stateOf(page).statistics(), expected);
    // The labels are named after the keys of the figures: students is shown in stat_studentsValue.
    // Renaming a key therefore breaks the lookup as well.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      QCOMPARE(text(page, "stat_" + it.key() + "Value"), QString::number(it.value()));
    QCOMPARE(visibleTiles(page).size(), 13);
    for (const char* name : {"welcomeTeachersButton", "welcomeStudentsButton", "overviewHeading", "statisticsGrid",
                             "toolsHeading", "accountCheckCard", "adminHomeFooter"})
      QVERIFY2(child(page, name)->isVisibleTo(page), name);
    QCOMPARE(text(page, "gridHeadingTitle"), QString("بوابات الإدارة"));
    // init() sets the window to 1280 wide, which is past the four-column limit of 1200.
    QCOMPARE(child(page, "managementGrid")->property("columns").toInt(), 4);
    QCOMPARE(child(page, "statisticsGrid")->property("columns").toInt(), 4);
    // Only the cards that lead somewhere carry the arrow.
    QVERIFY(child(page, "stat_teachersArrow") && child(page, "stat_studentsArrow"));
    // The user and course cards have no route, and a card with no target must not look as if it
    // had one.
    QVERIFY(!child(page, "stat_usersArrow") && !child(page, "stat_coursesArrow"));
    auto* support = child<QToolButton>(page, "supportButton");
    QVERIFY(support->isVisibleTo(page));
    QCOMPARE(text(page, "supportButtonBadge"), QString("2"));
    QCOMPARE(stateOf(page).supportChannelName(), QString("admin-support-messages-u-admin"));
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_wide")));

    // Figures and the unread count are counted by the backend: no row is read for them.
    for (const lb::Request& r : host->backend.requestsTo("/rest/v1/profiles"))
      if (r.queryValue("select") == QLatin1String("id")) QCOMPARE(r.method, QString("HEAD"));
    // One count request for each of users, teachers, active teachers, students, active students
    // and parents. With the single count of courses that makes the seven figures.
    QCOMPARE(host->backend.requestsTo("/rest/v1/profiles", "HEAD").size(), 6);
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "HEAD").size(), 1);
    QCOMPARE(host->backend.requestsTo("/rest/v1/support_messages", "HEAD").size(), 1);
    // A GET here would mean that messages were fetched to be counted, which the row cap could cut
    // short.
    QCOMPARE(host->backend.requestsTo("/rest/v1/support_messages", "GET").size(), 0);

    // Tiles and cards open their pages by route, over the home.
    for (const auto& [name, pageName] :
         QList<std::pair<QString, QString>>{{"teachersTile", "AdminTeachersPage"},
                                            {"subscriptionFinanceTile", "AdminSubscriptionFinancePage"},
                                            {"stat_students", "AdminStudentsPage"},
                                            {"welcomeTeachersButton", "AdminTeachersPage"}}) {
      // One tap on a tile of the first group, one on a later tile, one on a figure's card and one
      // on a welcome button, each leading to its own page.
      QVERIFY2(testing::tap(child(page, name)), qPrintable(name));
      QTRY_COMPARE(host->navigator.depth(), 2);
      QTRY_COMPARE(host->page()->objectName(), pageName);
      leaveTop();
      // Going back must give the same page object, not a newly built home, because the later
      // checks compare its counters.
      QCOMPARE(host->page(), page);
    }
    // A card without a route opens nothing.
    testing::tap(child(page, "stat_users"));
    QTest::qWait(50);
    QCOMPARE(host->navigator.depth(), 1);

    // The support tile opens the support list; coming back recounts (a message marked unread
    // again meanwhile is no insert, so only the recount can tell of it).
    const int counts = stateOf(page).supportCountsFinished();
    QVERIFY(testing::tap(child(page, "supportTile")));
    QTRY_COMPARE(host->page()->objectName(), QString("AdminSupportPage"));
    // Clears the read time of m3 while the support page covers the home, which raises the unread
    // count from 2 to 3.
    host->backend.db().update(
        "support_messages", [](const Json& r) { return tx::textOf(r, "id") == "m3"; },
        Json{{"admin_read_at", nullptr}});
    leaveTop();
    // Exactly one more count: returning must trigger a recount, and not two.
    QTRY_COMPARE(stateOf(page).supportCountsFinished(), counts + 1);
    QCOMPARE(text(page, "supportButtonBadge"), QString("3"));
  }

  void assistantWithOnlySupport() {
    host->signInAs(Role::Assistant, kAssistant);
    host->addRows(platformRows());
    // Has to be set before openHome(), since the page reads the keys as it opens.
    permissions({"support"});
    host->backend.clearRequests();
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QVERIFY(stateOf(page).isAssistant() && !stateOf(page).isPrimaryAdmin());
    // A list with one name, so any further tile would fail the test as much as a missing support
    // tile.
    QCOMPARE(visibleTiles(page), QStringList{"supportTile"});
    for (const char* name : {"welcomeTeachersButton", "welcomeStudentsButton", "overviewHeading", "statisticsSection",
                             "toolsHeading", "accountCheckCard"})
      QVERIFY2(!child(page, name)->isVisibleTo(page), name);
    QVERIFY(child(page, "welcomeHeader")->isVisibleTo(page));
    QCOMPARE(text(page, "gridHeadingTitle"), QString("الأقسام المصرح بها"));
    QCOMPARE(text(page, "gridHeadingSubtitle"),
             QString("تظهر هنا الأقسام التي منحك المدير الأساسي صلاحية الوصول إليها"));
    QVERIFY(child(page, "supportButton")->isVisibleTo(page));
    QCOMPARE(text(page, "supportButtonBadge"), QString("2"));
    // Joining a channel takes a round trip that openHome() does not wait for, so the membership is
    // polled.
    QTRY_COMPARE(host->backend.realtime().memberCount("admin-support-messages-u-assistant"), 1);
    // No figures for an assistant, and the refresh button is free.
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses").size(), 0);
    // The button must not stay locked waiting for figures that an assistant never loads.
    QVERIFY(child(page, "refreshButton")->isEnabled());
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_assistant")));

    QVERIFY(!child(page, "noSectionsNotice")->isVisibleTo(page));

    // Keys that open no section: the empty grid is said in words.
    permissions({"unknown_key"});
    // The counter tells when a read has ended, even if the keys come back unchanged or the read
    // fails. Waiting for the tiles themselves could not detect those cases.
    const int reads = stateOf(page).permissionReadsFinished();
    QVERIFY(testing::tap(child(page, "refreshButton")));
    QTRY_COMPARE(stateOf(page).permissionReadsFinished(), reads + 1);
    // A key the home does not know is ignored: it opens no tile and causes no error.
    QCOMPARE(visibleTiles(page), QStringList());
    QVERIFY(child(page, "noSectionsNotice")->isVisibleTo(page));

    // A refresh re-reads the keys: the tiles, the welcome buttons and the support button follow.
    permissions({"manage_teachers", "releases", "unknown_key"});
    QVERIFY(testing::tap(child(page, "refreshButton")));
    QTRY_COMPARE(stateOf(page).permissionReadsFinished(), reads + 2);
    // Both known keys bring their tiles and unknown_key adds none. The names come in the order of
    // the tiles.
    QCOMPARE(visibleTiles(page), (QStringList{"teachersTile", "releasesTile"}));
    QVERIFY(!child(page, "noSectionsNotice")->isVisibleTo(page));
    QVERIFY(child(page, "welcomeTeachersButton")->isVisibleTo(page));
    QVERIFY(!child(page, "welcomeStudentsButton")->isVisibleTo(page));
    // The support key is gone from the new list, so the button that was visible at the start has
    // to disappear.
    QVERIFY(!child(page, "supportButton")->isVisibleTo(page));
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses").size(), 0);

    // A failed re-read keeps them.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // Just the read of the keys fails, so the rest of the refresh can go through as usual.
      if (r.path.endsWith(QLatin1String("admin_assistant_my_permissions")))
        return lb::postgrestError(500, "XX000", "boom");
      return std::nullopt;
    });
    QVERIFY(testing::tap(child(page, "refreshButton")));
    // The count rises for a failed read too, which makes it possible to wait for the failure
    // before checking that nothing changed.
    QTRY_COMPARE(stateOf(page).permissionReadsFinished(), reads + 3);
    QCOMPARE(visibleTiles(page), (QStringList{"teachersTile", "releasesTile"}));
  }

  // A key the primary administrator takes away while the assistant is in one of the pages goes
  // with its tile when the assistant comes back to the home, with no refresh.
  void revokedKeyLeavesOnReturn() {
    host->signInAs(Role::Assistant, kAssistant);
    host->addRows(platformRows());
    permissions({"manage_teachers", "releases"});
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QCOMPARE(visibleTiles(page), (QStringList{"teachersTile", "releasesTile"}));
    QVERIFY(testing::tap(child(page, "releasesTile")));
    QTRY_COMPARE(host->navigator.depth(), 2);
    // Changes the keys while the home is covered. The page has no news of it until it becomes the
    // top page again.
    permissions({"releases"});
    const int reads = stateOf(page).permissionReadsFinished();
    leaveTop();
    // The return alone causes one new read; the refresh button is not touched in this test.
    QTRY_COMPARE(stateOf(page).permissionReadsFinished(), reads + 1);
    QCOMPARE(visibleTiles(page), QStringList{"releasesTile"});
    // The welcome button depends on the same key as the tile, so it must go along with it.
    QVERIFY(!child(page, "welcomeTeachersButton")->isVisibleTo(page));
  }

  // An assistant without keys has the header, the heading and the footer, and nothing to open.
  void assistantWithoutKeys() {
    // The keys are not set here because init() has already left them empty.
    host->signInAs(Role::Assistant, kAssistant);
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QVERIFY(visibleTiles(page).isEmpty());
    QVERIFY(!child(page, "supportButton")->isVisibleTo(page));
    QVERIFY(stateOf(page).supportChannelName().isEmpty());
    QVERIFY(child(page, "adminHomeFooter")->isVisibleTo(page));
    // Checks every method, so neither a count nor a read of messages may be made for someone
    // without the support key.
    QCOMPARE(host->backend.requestsTo("/rest/v1/support_messages").size(), 0);
  }

  void refused_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addRow("assistant without a row") << "no row" << AdminDashboardState::refusedText;
    // The role must be written exactly as expected to let someone in, and so must the status in
    // the next row. The figures are more lenient, since they count a teacher written " TEACHER".
    QTest::addRow("role written Admin") << "Admin" << AdminDashboardState::refusedText;
    QTest::addRow("status with a blank") << " active" << AdminDashboardState::refusedText;
    QTest::addRow("inactive assistant row") << "inactive" << AdminDashboardState::refusedText;
    // No branch in refused() handles this setup, so the test goes on in the signed-out state
    // init() left.
    QTest::addRow("signed out") << "signed out" << AdminDashboardState::refusedText;
    // A failed decision shows the failure's own words, never the wrapper it prints.
    QTest::addRow("failed read") << "failed"
                                 << "تعذر الوصول";
  }
  void refused() {
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    lb::Database& db = host->backend.db();
    // The assistant row is either missing or present but inactive. The profile is untouched in
    // both cases, so the row decides.
    if (setup == "no row" || setup == "inactive") {
      host->signInAs(Role::Assistant, kAssistant);
      if (setup == "no row") db.remove("admin_assistants", [](const Json&) { return true; });
      else
        db.update(
            "admin_assistants", [](const Json&) { return true; }, Json{{"is_active", false}});
    } else if (setup == "Admin" || setup == " active") {
      host->signInAs(Role::Admin, kAdmin);
      // The role or the status is changed, never both, so each row tests one comparison by itself.
      const Json change = setup == "Admin" ? Json{{"role", "Admin"}} : Json{{"status", " active"}};
      db.update(
          "profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-admin"; }, change);
    } else if (setup == "failed") {
      host->signInAs(Role::Admin, kAdmin);
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        if (r.path == QLatin1String("/rest/v1/profiles")) return lb::postgrestError(500, "XX000", "تعذر الوصول");
        return std::nullopt;
      });
    }
    // The support key is granted on purpose: having a key must not open the home to a user whose
    // role was refused.
    permissions({"support"});
    host->backend.clearRequests();
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    // A refused user is neither kind of administrator, even when the profile nearly says so.
    QVERIFY(!stateOf(page).isPrimaryAdmin() && !stateOf(page).isAssistant());
    QVERIFY(child(page, "refusedView")->isVisible());
    QCOMPARE(text(page, "refusedText"), expected);
    QVERIFY(!child(page, "supportButton")->isVisibleTo(page));
    // Refresh does nothing for a refused user.
    const int before = int(host->backend.requests().size());
    QVERIFY(testing::tap(child(page, "refreshButton")));
    QTest::qWait(50);
    // Counting requests to all paths also catches a refresh that tries the access decision again.
    QCOMPARE(int(host->backend.requests().size()), before);
    QVERIFY(stateOf(page).supportChannelName().isEmpty());
    if (setup == "no row") QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_refused")));
  }

  // The refused view's way out signs out and leads to the sign-in page.
  void refusedSignOut() {
    // Any refusal would show this view; the missing row is the simplest way to reach it with a
    // session that can be ended.
    host->signInAs(Role::Assistant, kAssistant);
    host->backend.db().remove("admin_assistants", [](const Json&) { return true; });
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QVERIFY(testing::tap(child(page, "refusedSignOutButton")));
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    // The location alone would not prove a sign-out, so the client must have dropped its user too.
    QVERIFY(host->client->auth().currentUserId().isEmpty());
  }

  // ---- figures and the badge -------------------------------------------------------------------

  // The server answers at most a few rows a read, yet every figure is the whole count.
  void figuresBeyondTheRowLimit() {
    host->signInAs(Role::Admin, kAdmin);
    Json rows = Json::object();
    // Twelve teachers, of whom numbers 0, 3, 6 and 9 have the role " TEACHER" while all have the
    // status "Active". Each must be counted as an active teacher, so letter case and outer blanks
    // cannot matter.
    for (int i = 0; i < 12; ++i) {
      const std::string n = std::to_string(i);
      rows["profiles"].push_back(
          {{"id", "t" + n}, {"role", i % 3 == 0 ? " TEACHER" : "teacher"}, {"status", "Active"}});
      rows["courses"].push_back({{"id", "c" + n}, {"title", "x"}});
    }
    // Of nine students, numbers 0 to 3 are active and five are new, which gives 9 and 4. With 12
    // teachers and the administrator's own profile the users come to 22.
    for (int i = 0; i < 9; ++i)
      rows["profiles"].push_back(
          {{"id", "s" + std::to_string(i)}, {"role", "student"}, {"status", i < 4 ? "active" : "new"}});
    host->addRows(rows);
    host->backend.db().setMaxRows(5);
    // Proves that the cap is in force: a plain read gives 5 of the 22 profiles. Without this the
    // test could pass with no cap at all.
    QCOMPARE(testing::await(host->client->from("profiles").select("id").list()).size(), 5);
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    const QMap<QString, int> expected{{"users", 22},   {"teachers", 12},       {"active_teachers", 12},
                                      {"students", 9}, {"active_students", 4}, {"parents", 0},
                                      {"courses", 12}};
    QCOMPARE(stateOf(page).statistics(), expected);
    QCOMPARE(text(page, "stat_usersValue"), QString("22"));
    // A figure of zero is written as "0" and not left blank.
    QCOMPARE(text(page, "stat_parentsValue"), QString("0"));
  }

  void badge_data() {
    // 99 is the highest number written out; 150 is shortened to "99+".
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::addRow("none") << 0 << "";
    QTest::addRow("99") << 99 << "99";
    QTest::addRow("150") << 150 << "99+";
  }
  void badge() {
    QFETCH(int, count);
    QFETCH(QString, shown);
    host->signInAs(Role::Admin, kAdmin);
    Json rows = Json::object();
    // Creates the empty list up front, so the row with no messages still names its table.
    rows["support_messages"] = Json::array();
    // Each turn adds three messages, of which one is unread and from a teacher. For 150 turns the
    // table holds 450 rows, and the count must be 150.
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      rows["support_messages"].push_back({{"id", "m" + n}, {"ticket_id", "k"}, {"sender_role", "teacher"}});
      // Read, or the administration's own: not counted.
      rows["support_messages"].push_back(
          {{"id", "r" + n}, {"ticket_id", "k"}, {"sender_role", "teacher"}, {"admin_read_at", "2026-01-01T00:00:00Z"}});
      rows["support_messages"].push_back({{"id", "a" + n}, {"ticket_id", "k"}, {"sender_role", "admin"}});
    }
    host->addRows(rows);
    // Beyond the server's row cap as well: the count is the backend's.
    host->backend.db().setMaxRows(100);
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    // The state keeps the full number. Shortening is left to the badge, and the tooltip below
    // gives the exact count as well.
    QCOMPARE(stateOf(page).unreadSupportCount(), count);
    auto* badge = child<QLabel>(page, "supportButtonBadge");
    // With nothing unread the badge is hidden, so its text is not compared in that case.
    QCOMPARE(badge->isVisibleTo(page), count > 0);
    if (count > 0) QCOMPARE(badge->text(), shown);
    QCOMPARE(child(page, "supportButton")->toolTip(),
             count > 0 ? QStringLiteral("الدعم الفني — ") + QString::number(count) + QStringLiteral(" رسالة غير مقروءة")
                       : QStringLiteral("الدعم الفني"));
  }

  void supportMessageArrivesLive() {
    host->signInAs(Role::Admin, kAdmin);
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    const QString channel = QStringLiteral("admin-support-messages-u-admin");
    // The message must be inserted after the client has joined, since a channel passes on just
    // what happens while someone is a member.
    QTRY_COMPARE(host->backend.realtime().memberCount(channel), 1);
    QCOMPARE(stateOf(page).unreadSupportCount(), 0);

    // An administrator's message: no recount, no message.
    host->backend.clearRequests();
    host->backend.db().insert("support_messages", Json{{"id", "m1"}, {"ticket_id", "k"}, {"sender_role", "admin"}});
    // Gives a wrong recount time to show up, as there is no event to wait for when nothing should
    // happen.
    QTest::qWait(100);
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/support_messages"), 0);
    QVERIFY(!testing::snackTexts().contains(AdminDashboardPage::liveSupportText));

    host->backend.db().insert("support_messages", Json{{"id", "m2"}, {"ticket_id", "k"}, {"sender_role", "teacher"}});
    // No refresh is made here, so the new count can come just from the live channel.
    QTRY_COMPARE(stateOf(page).unreadSupportCount(), 1);
    QCOMPARE(text(page, "supportButtonBadge"), QString("1"));
    // One message, one notice: a second subscription left over from somewhere would show up as a
    // count of 2.
    QCOMPARE(testing::snackTexts().count(AdminDashboardPage::liveSupportText), 1);
    // The arrival leads to a single request, the recount. The count itself still comes from the
    // backend and is not added up in the page.
    QCOMPARE(testing::requestCount(host->backend, "/rest/v1/support_messages"), 1);

    // The channel goes with the page.
    host->show(new QWidget);
    // A channel that outlived its page would go on recounting and showing notices for a home
    // nobody sees.
    QTRY_COMPARE(host->backend.realtime().memberCount(channel), 0);
  }

  // The first failed load shows the error panel; a later one keeps the figures under a bar.
  void statisticsFailures() {
    host->signInAs(Role::Admin, kAdmin);
    host->addRows(platformRows());
    // The interceptor holds this flag by reference, so the test can switch the failure off and on
    // without installing it again.
    bool fail = true;
    host->backend.setInterceptor([&fail](const lb::Request& r) -> std::optional<lb::Reply> {
      // The courses count alone fails, which shows that one missing figure makes the whole load
      // count as failed.
      if (fail && r.path == QLatin1String("/rest/v1/courses")) return lb::postgrestError(500, "XX000", "boom");
      return std::nullopt;
    });
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    const QString failure =
        QStringLiteral("تعذر تحميل إحصائيات لوحة التحكم: تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
    // The backend's "boom" does not appear; the user reads a general sentence after the fixed
    // introduction.
    QCOMPARE(stateOf(page).error().value_or(QString()), failure);
    QVERIFY(child(page, "statisticsError")->isVisible());
    QCOMPARE(text(child(page, "statisticsError"), "errorTitle"), QString("تعذر تحميل إحصائيات لوحة الإدارة"));
    QCOMPARE(text(child(page, "statisticsError"), "errorText"), failure);
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_statistics_failed")));

    fail = false;
    // The button is looked up inside the error panel, so another button of that name elsewhere on
    // the page could not be taken for it.
    QVERIFY(testing::tap(child(child(page, "statisticsError"), "retryButton")));
    // Waits for both conditions, because the flag and the error need not change at the same
    // moment.
    QTRY_VERIFY(!stateOf(page).isLoading() && !stateOf(page).error());
    QVERIFY(child(page, "statisticsGrid")->isVisible());
    QVERIFY(!child(page, "statisticsErrorBar")->isVisible());
    QCOMPARE(text(page, "stat_coursesValue"), QString("2"));

    fail = true;
    // With c3 the true number is 3, so a card that still shows 2 after the failed refresh is
    // showing the kept figure.
    host->backend.db().insert("courses", Json{{"id", "c3"}, {"title", "C"}});
    QVERIFY(testing::tap(child(page, "refreshButton")));
    QTRY_VERIFY(!stateOf(page).isLoading() && stateOf(page).error());
    QVERIFY(child(page, "statisticsErrorBar")->isVisible());
    // The bar puts its own introduction before the same failure text the panel showed.
    QCOMPARE(text(page, "statisticsErrorBarText"), QStringLiteral("تعذر تحديث البيانات: ") + failure);
    QCOMPARE(text(page, "stat_coursesValue"), QString("2"));
  }

  // ---- actions ------------------------------------------------------------------------------------

  void accountCheck_data() {
    // The status and body are what the function answers. An empty icon means that the call fails
    // and a snack bar takes the place of the dialog.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("icon");     // empty: no dialog
    QTest::addColumn<QString>("message");  // the dialog's message, or the snack bar's text
    QTest::addRow("found")
        << 200
        << R"({"success": true, "message": "الحساب سليم", "profile": {"full_name": "معلم قديم", "role": "teacher", "status": "active"},
               "auth": {"found": true, "email": "old@x.test"}})"
        << "verified"
        << "الحساب سليم";
    // The function worked but found no account. That is a result worth showing, so the dialog
    // opens with the info icon and no message.
    QTest::addRow("not a success") << 200
                                   << R"({"success": false, "auth": {"found": false, "error": "User not found"}})"
                                   << "info"
                                   << "";
    // With a status of 500 the reply's own error text reaches the user, after the home's
    // introduction.
    QTest::addRow("refused") << 500 << R"({"success": false, "error": "ليس لديك صلاحية"})"
                             << ""
                             << "تعذر فحص الحساب: ليس لديك صلاحية";
  }
  void accountCheck() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, icon);
    QFETCH(QString, message);
    host->signInAs(Role::Admin, kAdmin);
    // A starting value that is no id, so a function that was never called cannot pass the
    // comparison further down.
    QString sentId = QStringLiteral("none");
    host->backend.registerFunction("admin-check-teacher", [&](const lb::Request& r, const lb::Caller&) {
      sentId = tx::textOf(r.json(), "teacherId");
      return lb::Reply::json(status, tx::parseJson(body.toUtf8()));
    });
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    auto* button = child<IconButton>(page, "accountCheckButton");
    QCOMPARE(button->text(), QString("بدء فحص الحساب"));
    QVERIFY(testing::tap(button));
    if (icon.isEmpty()) {
      // With no dialog to close, the check ends by itself and has to free the button.
      QTRY_VERIFY(!stateOf(page).isCheckingAccount());
      QCOMPARE(sentId, AdminAccountsRepository::legacyTeacherAccountId());
      QCOMPARE(testing::snackTexts().last(), message);
      QVERIFY(button->isEnabled());
      return;
    }
    QDialog* dialog = testing::waitForDialog("accountCheckDialog");
    QVERIFY(dialog);
    QCOMPARE(sentId, AdminAccountsRepository::legacyTeacherAccountId());
    // The check runs until its dialog closes; the button cannot start a second.
    QVERIFY(stateOf(page).isCheckingAccount());
    QVERIFY(!button->isEnabled());
    QCOMPARE(child<QLabel>(dialog, "accountCheckIcon")->property("icon").toString(), icon);
    QCOMPARE(text(dialog, "accountCheckDialogTitle"), QString("نتيجة فحص حساب المعلم"));
    // An empty message must leave no label at all, not an empty one that takes up space.
    QCOMPARE(child(dialog, "accountCheckMessage") != nullptr, !message.isEmpty());
    if (!message.isEmpty()) QCOMPARE(text(dialog, "accountCheckMessage"), message);
    if (icon == "verified") {
      QCOMPARE(testing::labelTexts(child(dialog, "profileGroup"), "infoValue"),
               (QStringList{"معلم قديم", "teacher", "active"}));
      QVERIFY(testing::saveDialogScreenshot(page, dialog, QStringLiteral("admin_home_account_check")));
    } else {
      // The reply has no profile, so the group says so in words, while the other group still lists
      // its two values.
      QCOMPARE(text(dialog, "profileGroupEmpty"), QString("لا توجد بيانات متاحة."));
      QCOMPARE(testing::labelTexts(child(dialog, "authGroup"), "infoValue"), (QStringList{"لا", "User not found"}));
    }
    // Closing the dialog is what ends the check and gives the button back.
    QVERIFY(testing::tap(child(dialog, "accountCheckCloseButton")));
    QTRY_VERIFY(!stateOf(page).isCheckingAccount());
    QVERIFY(button->isEnabled());
  }

  // Pressing sign-out twice quickly signs out once, and the home gives way to the sign-in page.
  void signOut() {
    host->signInAs(Role::Admin, kAdmin);
    // Goes through the router instead of openHome(), so the home is a real route that the move to
    // the sign-in page can replace.
    appRouter().go(QStringLiteral("/admin"));
    QTRY_VERIFY(qobject_cast<AdminDashboardPage*>(host->page()));
    auto* page = qobject_cast<AdminDashboardPage*>(host->page());
    QTRY_VERIFY(stateOf(page).isAccessResolved() && !stateOf(page).isLoading());
    // From here on the log holds what the sign-out sends, which the count at the end relies on.
    host->backend.clearRequests();
    auto* button = child<QToolButton>(page, "signOutButton");
    QCOMPARE(button->toolTip(), QString("تسجيل الخروج"));
    QVERIFY(testing::tap(button));
    // Checked straight after the tap, without waiting: the lock has to be set before the reply
    // comes back, or a quick second press would get through.
    QVERIFY(stateOf(page).isSigningOut() && !button->isEnabled());
    QVERIFY(child(page, "signOutBusy")->isVisible());
    // A disabled button ignores click(). The other button belongs to the hidden refused view, and
    // click() works on hidden buttons too, so being out of sight does not protect it.
    button->click();
    // Nor does the other way out start a second one.
    child<QPushButton>(page, "refusedSignOutButton")->click();
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    // Counts the calls after the page has changed, when a second sign-out would already have been
    // sent.
    QCOMPARE(host->backend.requestsTo("/auth/v1/logout", "POST").size(), 1);
  }

  // ---- widths -------------------------------------------------------------------------------------

  void widths_data() {
    // The widths are those of the window. They fall into the one, two and three column ranges that
    // gridShapes() checks by number, here measured on the laid-out page.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("emblem");
    QTest::addRow("narrow") << 460 << 1 << false;
    QTest::addRow("two") << 700 << 2 << true;
    QTest::addRow("three") << 1000 << 3 << true;
  }
  void widths() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(bool, emblem);
    host->signInAs(Role::Admin, kAdmin);
    host->addRows(platformRows());
    // init() puts the width back to 1280 for each row, so it is set here, before the page is
    // opened and laid out.
    host->navigator.resize(width, 800);
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    // The column number follows from a resize, which may be handled after the load has finished,
    // so it is polled.
    QTRY_COMPARE(child(page, "managementGrid")->property("columns").toInt(), columns);
    QCOMPARE(child(page, "statisticsGrid")->property("columns").toInt(), columns);
    QCOMPARE(child(page, "welcomeEmblem")->isVisibleTo(page), emblem);
    // Nothing runs past the page's side.
    QScrollArea* scroll = child<QScrollArea>(page, "adminHomeScroll");
    // Content wider than the viewport would mean sideways scrolling, or cards cut off at the edge.
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    QVERIFY(shot(page, QStringLiteral("admin_home_") + QString::number(width)));
  }

  // ---- the demo ----------------------------------------------------------------------------------

  // Last: the demo's handlers stay registered. The demo's administrator sees the seed's figures
  // and unread messages, and its assistant the tiles of its four keys.
  void demoHomes() {
    // The shared seed loaded by init() is dropped, so the demo's own rows are the only ones
    // counted.
    lb::Database& db = host->backend.db();
    db.dropAll();
    host->backend.loadSeed(testing::demoSeed());
    lb::registerDemoHandlers(host->backend);
    // The expected figures are counted from the seed's rows, so the seed can grow without changes
    // here. All keys start at 0 because the page reports a figure even when it is zero.
    QMap<QString, int> expected{{"users", 0},
                                {"teachers", 0},
                                {"active_teachers", 0},
                                {"students", 0},
                                {"active_students", 0},
                                {"parents", 0},
                                {"courses", int(db.rows("courses").size())}};
    for (const Json& row : db.rows("profiles")) {
      const QString role = tx::textOf(row, "role");
      const bool active = tx::textOf(row, "status") == QLatin1String("active");
      ++expected["users"];
      // Builds the key from the role: a teacher adds to teachers and, when active, to
      // active_teachers. Administrators and assistants count as users and nothing else.
      if (role == "teacher" || role == "student" || role == "parent") ++expected[role + "s"];
      if ((role == "teacher" || role == "student") && active) ++expected["active_" + role + "s"];
    }
    int unread = 0;
    for (const Json& row : db.rows("support_messages"))
      unread += tx::textOf(row, "sender_role") == "teacher" && tx::field(row, "admin_read_at").is_null();
    // Guards the comparison itself: with a seed short of messages or parents, zeros could match
    // zeros and prove nothing.
    QVERIFY(unread >= 3 && expected["parents"] >= 2);

    testing::await(host->client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));
    AdminDashboardPage* page = openHome();
    QVERIFY(page);
    QVERIFY(stateOf(page).isPrimaryAdmin());
    QCOMPARE(stateOf(page).statistics(), expected);
    QCOMPARE(stateOf(page).unreadSupportCount(), unread);
    QCOMPARE(visibleTiles(page).size(), 13);
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_demo")));
    auto* scroll = child<QScrollArea>(page, "adminHomeScroll");
    // Moves to the bottom so that the second picture shows the part the first one could not hold.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_demo_tools")));
    // The demo answers the account check.
    QVERIFY(testing::tap(child(page, "accountCheckButton")));
    QDialog* dialog = testing::waitForDialog("accountCheckDialog");
    QVERIFY(dialog);
    // Checks that there is a message but not its wording, which belongs to the demo's handler.
    QVERIFY(!text(dialog, "accountCheckMessage").isEmpty());
    QVERIFY(testing::tap(child(dialog, "accountCheckCloseButton")));
    QTRY_VERIFY(!stateOf(page).isCheckingAccount());

    // The administrator's page is replaced before the session ends, so it does not have to react
    // to the change of user.
    host->show(new QWidget);
    testing::await(host->client->auth().signOut());
    testing::await(host->client->auth().signInWithPassword("assistant@talvorix.demo", "demo-assistant-2026"));
    page = openHome();
    QVERIFY(page);
    QVERIFY(stateOf(page).isAssistant());
    // Four keys, four tiles, in tile order. The primary administrator had thirteen with the same
    // data.
    QCOMPARE(visibleTiles(page), (QStringList{"teachersTile", "studentsTile", "coursesTile", "supportTile"}));
    // The assistant holds the support key and must see the same number as the administrator, since
    // the count does not depend on who asks.
    QCOMPARE(stateOf(page).unreadSupportCount(), unread);
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("admin_home_demo_assistant")));
    // This time the window shrinks while the page is open, so the grid has to go to one column
    // without being built again.
    host->navigator.resize(460, 800);
    QTRY_COMPARE(child(page, "managementGrid")->property("columns").toInt(), 1);
    QVERIFY(shot(page, QStringLiteral("admin_home_demo_assistant_narrow")));
  }
};

// Starts a full widget application, which pages and dialogs need. The moc include has to follow
// the class, because Q_OBJECT is used in this .cpp file.
QTEST_MAIN(TstAdminHome)
#include "tst_admin_home.moc"
