/*
 * Signs users of different roles and states in against a local backend and checks where the
 * router's guard lets them go, where it sends them instead, and which page is built there. One
 * fixture serves the whole run; init() empties the profile and assistant tables and resets the
 * canned answers before each case. A case first calls signInAs(), which settles the account and
 * returns its id, then sets whatever hangs on that id or on the connectivity flag, then navigates
 * and compares. The table-driven cases cover the guard's rules and the route builders, the others
 * what makes the guard run again and how often it reads the profile.
 */
#include "app/features/students/presentation/student_assignment_page.h"
#include "tests/support/shell_fixture.h"

#include <QLabel>
#include <QToolButton>

using shell::ShellFixture;
using testing::AppFixture;
using testing::Role;

namespace {
// Stands in the role column for nobody signed in. signInAs() returns on it before it makes an
// account, so it is not written to a profile.
const QString signedOut = QStringLiteral("-");
// Stands in the role column for an account that can sign in but has no row in profiles. This
// differs from a blank role, where the row exists.
const QString noProfile = QStringLiteral("<no profile>");
}  // namespace

// The remote procedures registered in initTestCase() read this object's fields at the moment they
// are called, so a case shapes their answers by setting the fields before it navigates.
class TstRouteGuard : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;
  // Numbers the accounts user1, user2 and so on across the whole run. init() leaves it alone, so
  // no two signInAs() calls ask for the same name.
  int users = 0;
  // What the remote procedures answer for the current case.
  tx::Json portalAnswer = true;
  // The permission keys the assistant procedure answers with. Empty, as init() leaves it, means an
  // assistant with no extra rights.
  QStringList permissions;
  bool permissionsFail = false;

  // Signs out whoever is signed in and signs in a fresh user whose profile has exactly this role
  // and status (or who has no profile).
  QString signInAs(const QString& role, const QString& status) {
    // init() does not sign anyone out, so the user of the case before may still be here.
    if (s->auth().isSignedIn()) testing::await(s->auth().signOut());
    // The empty id is enough for the signed-out rows: guardRules() uses the id for staff alone.
    if (role == signedOut) return {};
    // Where the sign-in's own guard run reads no profile, so the case starts signed in.
    appRouter().go(QStringLiteral("/reset-password"));
    // Both halves count: an idle router may still be elsewhere, and the right location alone does
    // not show that the navigation is over. qFail is called directly because QFAIL ends in a bare
    // return, which does not compile in a function returning QString.
    if (!QTest::qWaitFor(
            [] { return !appRouter().isNavigating() && appRouter().currentLocation() == "/reset-password"; }))
      QTest::qFail("the router did not settle on the reset page", __FILE__, __LINE__);
    // The Parent role given here does not decide the case. Any profile row with this id is removed
    // next, and the row's own role and status are written in its place.
    const QString id = s->fx.addUser(Role::Parent, QStringLiteral("user%1").arg(++users));
    lb::Database& db = s->backend().db();
    db.remove(QStringLiteral("profiles"), [&](const tx::Json& row) { return tx::textOf(row, "id") == id; });
    // Role and status go in exactly as given, so " TEACHER " keeps its blanks and capitals and the
    // guard has to cope with them.
    if (role != noProfile)
      db.insert(QStringLiteral("profiles"),
                {{"id", id.toStdString()}, {"role", role.toStdString()}, {"status", status.toStdString()}});
    // Comes after the profile is final, because signing in bumps the refresh counter and so starts
    // a guard run.
    testing::await(s->auth().signInWithPassword(AppFixture::emailOf(id), AppFixture::password));
    // Lets the run started by the sign-in finish, so that it cannot be mistaken for the navigation
    // the case makes next.
    if (!QTest::qWaitFor([] { return !appRouter().isNavigating(); }))
      QTest::qFail("the router did not settle after the sign-in", __FILE__, __LINE__);
    // The caller needs the id to add an admin_assistants row, whose user_id must match it.
    return id;
  }

 private slots:
  // The procedures are registered once for the run. They capture this rather than copies of the
  // answers, so init() and the cases can change what they say without registering them again.
  void initTestCase() {
    s = std::make_unique<ShellFixture>();
    s->backend().registerRpc(QStringLiteral("student_can_access_portal"),
                             [this](const tx::Json&, const lb::Caller&) { return lb::Reply::json(200, portalAnswer); });
    s->backend().registerRpc(QStringLiteral("admin_assistant_my_permissions"),
                             [this](const tx::Json&, const lb::Caller&) {
                               // Checked before the list, so a failing call answers with an error
                               // whatever permissions holds.
                               if (permissionsFail)
                                 return lb::postgrestError(500, QStringLiteral("XX000"), QStringLiteral("boom"));
                               // Starting from array() makes an empty permission list come out as
                               // an empty JSON array.
                               tx::Json list = tx::Json::array();
                               for (const QString& p : permissions) list.push_back(p.toStdString());
                               return lb::Reply::json(200, list);
                             });
  }
  void cleanupTestCase() { s.reset(); }
  // Qt Test calls this before each data row too, not just before each test function. What a row
  // leaves unset, such as the portal answer, therefore has the value given here: portal open, no
  // permissions, online.
  void init() {
    s->backend().db().clear(QStringLiteral("profiles"));
    s->backend().db().clear(QStringLiteral("admin_assistants"));
    portalAnswer = true;
    permissions.clear();
    permissionsFail = false;
    s->setOnline(true);
  }

  // The extra column is read by role. For a student it is JSON for the portal answer; for staff it
  // is the state of the assistant row, then optionally a colon and the permission keys, as in
  // "active:manage_users". Left empty, it means the default portal answer or no assistant row.
  void guardRules_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("extra");   // portal answer, assistant row, or permission list
    QTest::addColumn<QString>("online");  // "empty", "true", "false"
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("staysSignedIn");

    const QString active = QStringLiteral("active");
    // Signed out, the reset and forgot pages stay open, while a student path leads to the sign-in
    // page.
    QTest::addRow("signed out, reset page") << signedOut << active << ""
                                            << "true"
                                            << "/reset-password"
                                            << "/reset-password" << false;
    QTest::addRow("signed out, student home") << signedOut << active << ""
                                              << "true"
                                              << "/student"
                                              << "/login" << false;
    QTest::addRow("signed out, forgot page") << signedOut << active << ""
                                             << "true"
                                             << "/forgot-password"
                                             << "/forgot-password" << false;
    // An unset flag is not the same as offline: the profile is looked up and the teacher goes on
    // from the sign-in page to the teacher home.
    QTest::addRow("flag empty, lookup runs") << "teacher" << active << ""
                                             << "empty"
                                             << "/login"
                                             << "/teacher" << true;
    // Offline sends the user to the sign-in page but keeps the session, hence true in the last
    // column. The next two rows show the pages where an offline user is left in place.
    QTest::addRow("offline on teacher home") << "teacher" << active << ""
                                             << "false"
                                             << "/teacher"
                                             << "/login" << true;
    QTest::addRow("offline on login stays") << "teacher" << active << ""
                                            << "false"
                                            << "/login"
                                            << "/login" << true;
    QTest::addRow("offline on reset page stays") << "teacher" << active << ""
                                                 << "false"
                                                 << "/reset-password"
                                                 << "/reset-password" << true;
    // The forgot page differs from the reset page once someone is signed in: this one sends the
    // teacher home, the reset page lets a user stay.
    QTest::addRow("signed in on forgot page") << "teacher" << active << ""
                                              << "true"
                                              << "/forgot-password"
                                              << "/teacher" << true;
    // A suspended account is turned away from its home and from the sign-in page alike, but may
    // still use the reset page, as the third row of this group shows.
    QTest::addRow("suspended teacher, home") << "teacher"
                                             << "suspended"
                                             << ""
                                             << "true"
                                             << "/teacher"
                                             << "/unauthorized" << true;
    QTest::addRow("suspended teacher, login") << "teacher"
                                              << "suspended"
                                              << ""
                                              << "true"
                                              << "/login"
                                              << "/unauthorized" << true;
    QTest::addRow("suspended teacher, reset page") << "teacher"
                                                   << "suspended"
                                                   << ""
                                                   << "true"
                                                   << "/reset-password"
                                                   << "/reset-password" << true;
    // For a student the portal's answer outweighs the status: "blocked" in the profile with true
    // from the portal still opens the student home. The next row is the reverse, an active student
    // refused by the portal.
    QTest::addRow("blocked student let in by portal") << "student"
                                                      << "blocked"
                                                      << "true"
                                                      << "true"
                                                      << "/student"
                                                      << "/student" << true;
    QTest::addRow("student refused by portal") << "student" << active << "false"
                                               << "true"
                                               << "/student"
                                               << "/unauthorized" << true;
    // The inner quotes make this the JSON string "true", not the boolean. The guard must refuse
    // it, so a loose test for a non-empty value would break this row.
    QTest::addRow("portal answer not exactly true") << "student" << active << "\"true\""
                                                    << "true"
                                                    << "/"
                                                    << "/unauthorized" << true;
    // Role and status are both compared without regard to case or surrounding blanks.
    QTest::addRow("role in capitals with spaces") << " TEACHER "
                                                  << " Active "
                                                  << ""
                                                  << "true"
                                                  << "/"
                                                  << "/teacher" << true;
    // A role the guard does not know keeps its session, unlike a blank role. From the root it goes
    // to the sign-in page; on a path no role claims, as in the next row, it is left where it is.
    QTest::addRow("unknown role, root") << "guest" << active << ""
                                        << "true"
                                        << "/"
                                        << "/login" << true;
    QTest::addRow("unknown role, unclaimed path") << "guest" << active << ""
                                                  << "true"
                                                  << "/somewhere"
                                                  << "/somewhere" << true;
    // An active admin may open the teacher, student and parent areas as well as the admin one.
    // routeBuilders() relies on this to reach its routes with a single account.
    QTest::addRow("admin on teacher home") << "admin" << active << ""
                                           << "true"
                                           << "/teacher"
                                           << "/teacher" << true;
    QTest::addRow("admin on student course") << "admin" << active << ""
                                             << "true"
                                             << "/student/course/c1"
                                             << "/student/course/c1" << true;
    QTest::addRow("admin on parent home") << "admin" << active << ""
                                          << "true"
                                          << "/parent"
                                          << "/parent" << true;
    QTest::addRow("admin on assistants") << "admin" << active << ""
                                         << "true"
                                         << "/admin/assistants"
                                         << "/admin/assistants" << true;
    QTest::addRow("admin from root") << "admin" << active << ""
                                     << "true"
                                     << "/"
                                     << "/admin" << true;
    // "pending" is refused just as "suspended" is elsewhere, so the guard must not look for one
    // particular bad status.
    QTest::addRow("inactive admin") << "admin"
                                    << "pending"
                                    << ""
                                    << "true"
                                    << "/admin"
                                    << "/unauthorized" << true;
    // An assistant is a staff account with an active assistant row. The assistants page is closed
    // to this one, who is sent to the admin home and not to the no-access page.
    QTest::addRow("assistant on assistants") << "staff" << active << "active"
                                             << "true"
                                             << "/admin/assistants"
                                             << "/admin" << true;
    // Holding some other permission does not open the users page; the next row has the matching
    // key and gets in.
    QTest::addRow("assistant without manage_users") << "staff" << active << "active:manage_teachers"
                                                    << "true"
                                                    << "/admin/users"
                                                    << "/admin" << true;
    QTest::addRow("assistant with manage_users") << "staff" << active << "active:manage_users"
                                                 << "true"
                                                 << "/admin/users"
                                                 << "/admin/users" << true;
    // The key is spelled with an underscore, the path with a hyphen.
    QTest::addRow("assistant, storage files key") << "staff" << active << "active:storage_files"
                                                  << "true"
                                                  << "/admin/storage-files"
                                                  << "/admin/storage-files" << true;
    // "fail" is not a permission key but makes the procedure answer with a 500. A failed check
    // counts as permission not given: the assistant lands on the admin home, still signed in.
    QTest::addRow("assistant, permission check fails") << "staff" << active << "active:fail"
                                                       << "true"
                                                       << "/admin/users"
                                                       << "/admin" << true;
    QTest::addRow("assistant on admin home") << "staff" << active << "active"
                                             << "true"
                                             << "/login"
                                             << "/admin" << true;
    QTest::addRow("assistant on teacher home") << "staff" << active << "active"
                                               << "true"
                                               << "/teacher"
                                               << "/admin" << true;
    // An inactive assistant row gives the same result as no row at all, which the next case
    // checks.
    QTest::addRow("staff with inactive row") << "staff" << active << "inactive"
                                             << "true"
                                             << "/admin"
                                             << "/unauthorized" << true;
    QTest::addRow("staff without row") << "staff" << active << ""
                                       << "true"
                                       << "/admin"
                                       << "/unauthorized" << true;
    // A known role on another role's path is sent to its own home, not to the no-access page.
    QTest::addRow("teacher on admin path") << "teacher" << active << ""
                                           << "true"
                                           << "/admin/teachers"
                                           << "/teacher" << true;
    QTest::addRow("teacher on student path") << "teacher" << active << ""
                                             << "true"
                                             << "/student/schedule"
                                             << "/teacher" << true;
    QTest::addRow("parent from login") << "parent" << active << ""
                                       << "true"
                                       << "/login"
                                       << "/parent" << true;
    QTest::addRow("student on parent home") << "student" << active << "true"
                                            << "true"
                                            << "/parent"
                                            << "/student" << true;
    // A missing profile ends the session, unlike an unknown role or a lost connection, which also
    // lead to the sign-in page but keep it.
    QTest::addRow("missing profile signs out") << noProfile << active << ""
                                               << "true"
                                               << "/student"
                                               << "/login" << false;
    // The forgot page is open to someone signed out, yet this user still ends on the sign-in page,
    // because the guard signs the account out on the way.
    QTest::addRow("missing profile, forgot page") << noProfile << active << ""
                                                  << "true"
                                                  << "/forgot-password"
                                                  << "/login" << false;
    // A role of blanks alone trims to nothing and is treated like a missing profile.
    QTest::addRow("empty role signs out") << "  " << active << ""
                                          << "true"
                                          << "/"
                                          << "/login" << false;
  }
  // The steps depend on their order: the portal answer is set first, the sign-in yields the id,
  // the assistant row uses that id, and the connectivity flag changes last, so that signing in
  // happens online.
  void guardRules() {
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QString, extra);
    QFETCH(QString, online);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QFETCH(bool, staysSignedIn);

    // Trimmed and lowered, so that a student row written with odd blanks or capitals would still
    // have its extra read as the portal answer.
    if (role.trimmed().toLower() == QLatin1String("student") && !extra.isEmpty())
      portalAnswer = tx::parseJson(extra.toUtf8());
    const QString id = signInAs(role, status);
    if (role == QLatin1String("staff") && !extra.isEmpty()) {
      // "active:manage_teachers" gives parts "active" and "manage_teachers"; the first sets
      // is_active to true, the second becomes the permission list. Any first part other than
      // "active" makes the row inactive.
      const QStringList parts = extra.split(QLatin1Char(':'));
      s->backend().db().insert(QStringLiteral("admin_assistants"),
                               {{"user_id", id.toStdString()}, {"is_active", parts[0] == QLatin1String("active")}});
      // Plain "active" has one part, so permissions stays the empty list from init().
      if (parts.size() > 1) {
        permissionsFail = parts[1] == QLatin1String("fail");
        if (!permissionsFail) permissions = parts[1].split(QLatin1Char(','));
      }
    }
    // Three states come out of the column: "empty" becomes no value, "true" becomes true and other
    // text becomes false.
    s->setOnline(online == QLatin1String("empty") ? std::nullopt
                                                  : std::optional<bool>(online == QLatin1String("true")));

    SHELL_GO(location);
    QCOMPARE(appRouter().currentLocation(), expected);
    // The location alone cannot tell the cases apart: an offline teacher and a user without a
    // profile both end on /login, but the first keeps the session and the second loses it.
    QCOMPARE(s->auth().isSignedIn(), staysSignedIn);
  }

  // "/unauthorized" needs no lookup, and refreshes leave the user there.
  void unauthorizedStaysWithoutLookup() {
    signInAs(QStringLiteral("teacher"), QStringLiteral("suspended"));
    SHELL_GO(QStringLiteral("/teacher"));
    QCOMPARE(appRouter().currentLocation(), QString("/unauthorized"));
    QCOMPARE(s->pageName(), QString("UnauthorizedPage"));
    // The page's own read of why, before the guard's runs are counted.
    QTRY_COMPARE(s->find<QLabel>(QStringLiteral("unauthorizedReason"))->text(),
                 QString("تم إيقاف حسابك. تواصل مع الإدارة لإعادة تفعيله."));
    // Anything the page or the earlier navigation asked for is dropped here, so the zero below
    // speaks for the three refreshes alone.
    s->backend().clearRequests();
    for (int i = 0; i < 3; ++i) {
      // A new spy each round, made before the bump, so that settling is judged by this round's
      // navigation and not by one already counted.
      QSignalSpy spy(&appRouter(), &tx::Router::navigationFinished);
      authRefreshNotifier().increment();
      QTRY_VERIFY(shell::settled(spy));
    }
    QCOMPARE(appRouter().currentLocation(), QString("/unauthorized"));
    QCOMPARE(s->backend().requestsTo(QStringLiteral("/rest/v1/profiles")).size(), 0);
  }

  // A refreshed page asks the guard again: an assistant suspended or stripped of the assistant
  // row since the page opened is shown the no-access page, not the page it held; one still
  // active stays where it was.
  void refreshAsksTheGuardAgain_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::addRow("users page, still active") << "/admin/users"
                                              << ""
                                              << "/admin/users";
    QTest::addRow("users page, assistant row revoked") << "/admin/users"
                                                       << "revoked"
                                                       << "/unauthorized";
    QTest::addRow("home, account suspended") << "/admin"
                                             << "suspended"
                                             << "/unauthorized";
  }
  void refreshAsksTheGuardAgain() {
    QFETCH(QString, location);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    const QString id = signInAs(QStringLiteral("staff"), QStringLiteral("active"));
    lb::Database& db = s->backend().db();
    // Starts every row as a working assistant with the key for the users page, so both locations
    // open before anything is changed.
    db.insert(QStringLiteral("admin_assistants"), {{"user_id", id.toStdString()}, {"is_active", true}});
    permissions = QStringList{QStringLiteral("manage_users")};
    SHELL_GO(location);
    QCOMPARE(appRouter().currentLocation(), location);
    // One predicate serves two tables: assistant rows are matched by user_id, profile rows by id.
    const auto mine = [id](const tx::Json& row) {
      return tx::textOf(row, "user_id") == id || tx::textOf(row, "id") == id;
    };
    // The change goes straight into the backend's tables while the page is open. With an empty
    // change neither line applies, and the refresh should leave the assistant in place.
    if (change == QLatin1String("revoked")) db.update(QStringLiteral("admin_assistants"), mine, {{"is_active", false}});
    if (change == QLatin1String("suspended")) db.update(QStringLiteral("profiles"), mine, {{"status", "suspended"}});
    auto* refresh = s->find<QToolButton>(QStringLiteral("refreshButton"));
    QVERIFY(refresh);
    // A click on a disabled button does nothing, and the wait below would then run out.
    QTRY_VERIFY(refresh->isEnabled());
    // Made before the click, since a spy records only signals sent after it exists.
    QSignalSpy spy(&appRouter(), &tx::Router::navigationFinished);
    refresh->click();
    QTRY_VERIFY(shell::settled(spy));
    QCOMPARE(appRouter().currentLocation(), expected);
    // The still-active row ends here; what follows reads the no-access page, which that row does
    // not reach.
    if (expected != QLatin1String("/unauthorized")) return;
    QCOMPARE(s->pageName(), QString("UnauthorizedPage"));
    // The page says why, so that the assistant does not take it for a passing fault.
    QTRY_VERIFY(s->find<QLabel>(QStringLiteral("unauthorizedReason"))->isVisible());
    // The two causes have their own wording: one for a suspended account, one for assistant rights
    // that were withdrawn.
    QCOMPARE(s->find<QLabel>(QStringLiteral("unauthorizedReason"))->text(),
             change == QLatin1String("suspended")
                 ? QString("تم إيقاف حسابك. تواصل مع الإدارة لإعادة تفعيله.")
                 : QString("تم إيقاف صلاحيات المدير المساعد لحسابك. تواصل مع الإدارة."));
  }

  // The role is read afresh on every navigation: one profile read per guard run.
  void everyNavigationReadsTheProfile() {
    signInAs(QStringLiteral("admin"), QStringLiteral("active"));
    // Drops the reads made while signing in, so that the count covers the two navigations below.
    s->backend().clearRequests();
    SHELL_GO(QStringLiteral("/admin/courses"));
    SHELL_GO(QStringLiteral("/admin/users"));
    const auto reads = s->backend().requestsTo(QStringLiteral("/rest/v1/profiles"), QStringLiteral("GET"));
    // Two navigations, two reads: a role cached between them would give 1, a guard run twice for
    // one navigation would give more.
    QCOMPARE(reads.size(), 2);
    // The read is a narrow one: just the two columns the guard needs, filtered to the signed-in
    // user's row.
    QCOMPARE(reads[0].queryValue("select"), QString("role,status"));
    QCOMPARE(reads[0].queryValue("id"), QStringLiteral("eq.") + s->auth().currentUserId());
  }

  // A profile read slower than its limit counts as offline: the user lands on the sign-in page
  // and stays signed in.
  void profileReadOutlastingItsLimit() {
    // Signs in and opens the teacher home at normal speed first, so that the slow read affects one
    // navigation only.
    signInAs(QStringLiteral("teacher"), QStringLiteral("active"));
    SHELL_GO(QStringLiteral("/teacher"));
    QCOMPARE(appRouter().currentLocation(), QString("/teacher"));
    tx::setTimeScale(0.01);  // the 5-second limit becomes 50 ms
    // Holds the answer back for 400 ms, eight times the shortened limit. qWait keeps handling
    // events meanwhile, which a plain sleep would not.
    s->backend().db().setPolicy(QStringLiteral("profiles"), [](const tx::Json&, const lb::Caller&, const QString&) {
      QTest::qWait(400);
      return true;
    });
    SHELL_GO(QStringLiteral("/teacher/students"));
    // The policy and the time scale are put back before the comparisons, because a failing
    // QCOMPARE returns at once and would leave both in force for the cases that follow.
    s->backend().db().setPolicy(QStringLiteral("profiles"), nullptr);
    tx::setTimeScale(1.0);
    QCOMPARE(appRouter().currentLocation(), QString("/login"));
    // Tells a timeout from a missing profile: both lead to /login, but a missing profile would
    // have ended the session.
    QVERIFY(s->auth().isSignedIn());
    QCOMPARE(s->pageName(), QString("LoginPage"));
  }

  // Refresh sources: the connectivity flag and auth events re-run the guard where the user is.
  void refreshSourcesMoveTheUser() {
    signInAs(QStringLiteral("teacher"), QStringLiteral("active"));
    SHELL_GO(QStringLiteral("/teacher"));
    QCOMPARE(appRouter().currentLocation(), QString("/teacher"));
    {
      QSignalSpy spy(&appRouter(), &tx::Router::navigationFinished);
      // No go() here: the flag's change must start the guard run by itself, and the teacher is
      // moved to the sign-in page.
      s->setOnline(false);
      QTRY_VERIFY(shell::settled(spy));
      QCOMPARE(appRouter().currentLocation(), QString("/login"));
    }
    {
      QSignalSpy spy(&appRouter(), &tx::Router::navigationFinished);
      // Back online, the session is still there, so the guard takes the teacher on from the
      // sign-in page to the teacher home without a new sign-in.
      s->setOnline(true);
      QTRY_COMPARE(appRouter().currentLocation(), QString("/teacher"));
    }
    testing::await(s->auth().signOut());
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    // The location can already be right while the router is busy; waiting for it to be idle keeps
    // this navigation out of the next case.
    QTRY_VERIFY(!appRouter().isNavigating());
  }

  // Signing in, refreshing the session, updating the user and signing out must each raise the
  // counter by exactly one. A bump re-runs the guard, so a doubled one would ask for a needless
  // second run, and a missing one would leave the user where the old state put them.
  void authEventsBumpTheCounterOnce() {
    const QString id = s->fx.addUser(Role::Parent, QStringLiteral("counter"));
    // The counter is shared by the whole run and has been raised by earlier cases, so each step
    // compares with a value read just before it, not with a fixed number.
    int before = authRefreshNotifier().value();
    testing::await(s->auth().signInWithPassword(AppFixture::emailOf(id), AppFixture::password));
    QCOMPARE(authRefreshNotifier().value(), before + 1);
    before = authRefreshNotifier().value();
    testing::await(s->auth().refreshSession());
    QCOMPARE(authRefreshNotifier().value(), before + 1);
    before = authRefreshNotifier().value();
    testing::await(s->auth().updateUser(tx::Json{{"data", {{"x", 1}}}}));
    QCOMPARE(authRefreshNotifier().value(), before + 1);
    before = authRefreshNotifier().value();
    testing::await(s->auth().signOut());
    QCOMPARE(authRefreshNotifier().value(), before + 1);
    // The bumps start guard runs that this case does not otherwise wait for; they must be over
    // before the next case starts.
    QTRY_VERIFY(!appRouter().isNavigating());
  }

  // What each route builds, with its parameter.
  void routeBuilders_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("course") << "/student/course/c-1"
                            << "StudentCoursePage" << QStringList{"c-1"};
    // With nothing after the slash there is no course to show, and the student home is built
    // instead of a course page. The lesson route does the same.
    QTest::addRow("course with empty id") << "/student/course/"
                                          << "StudentDashboardPage" << QStringList{};
    QTest::addRow("lesson") << "/student/lesson/%20l1"
                            << "StudentLessonPage" << QStringList{" l1"};
    QTest::addRow("lesson with empty id") << "/student/lesson/"
                                          << "StudentDashboardPage" << QStringList{};
    // The %20 escapes are decoded, but the blanks they stand for are kept: the page gets " a1 ",
    // not "a1".
    QTest::addRow("assignment passed as it came") << "/student/assignment/%20a1%20"
                                                  << "StudentAssignmentPage" << QStringList{" a1 "};
    // Two escaped blanks are not an empty path segment, yet they make no usable id. The assignment
    // route answers with a page that says so, where the course and lesson routes with an empty id
    // show the student home.
    QTest::addRow("assignment of blanks") << "/student/assignment/%20%20"
                                          << "invalidAssignmentPage" << QStringList{};
    QTest::addRow("schedule") << "/student/schedule"
                              << "StudentSchedulePage" << QStringList{};
    // Both teacher routes build the same outer widget, so the test looks inside it to tell them
    // apart.
    QTest::addRow("teacher home in the gate") << "/teacher"
                                              << "TeacherSubscriptionGate" << QStringList{};
    QTest::addRow("teacher students in the gate") << "/teacher/students"
                                                  << "TeacherSubscriptionGate" << QStringList{};
    QTest::addRow("admin home") << "/admin"
                                << "AdminDashboardPage" << QStringList{};
    QTest::addRow("finance") << "/admin/subscription-finance"
                             << "AdminSubscriptionFinancePage" << QStringList{};
    QTest::addRow("unknown path") << "/nowhere"
                                  << "routerErrorPage" << QStringList{};
  }
  void routeBuilders() {
    QFETCH(QString, location);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    // The guard lets an active admin into the student, teacher and admin areas, so one account can
    // reach each route here and what is checked is the builder, not the guard.
    signInAs(QStringLiteral("admin"), QStringLiteral("active"));
    SHELL_GO(location);
    QCOMPARE(s->pageName(), page);
    // The cast gives null for other pages, so the id is compared just where the assignment page
    // was built.
    if (auto* assignment = qobject_cast<StudentAssignmentPage*>(s->page()))
      QCOMPARE(QStringList{assignment->assignmentId()}, arguments);
    if (page == QLatin1String("invalidAssignmentPage"))
      QCOMPARE(s->find<QLabel>(QStringLiteral("invalidAssignmentText"))->text(), QString("معرّف الواجب غير صالح."));
    if (page == QLatin1String("TeacherSubscriptionGate")) {
      // The inner page is found by its object name: the dashboard for /teacher, the students page
      // for /teacher/students.
      const QString inner = location == QLatin1String("/teacher") ? "TeacherDashboardPage" : "TeacherStudentsPage";
      // The gate builds its page once the first check has let the account in.
      QTRY_VERIFY(s->page()->findChild<QWidget*>(inner));
    }
  }
};

QTEST_MAIN(TstRouteGuard)
#include "tst_route_guard.moc"
