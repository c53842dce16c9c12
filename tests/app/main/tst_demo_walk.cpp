// The demo as each README account walks it: the demo seed and handlers behind the platform's rules,
// the real shell, and the account's home and main pages. Nothing a page asks for on the way may be
// refused, and every page ends its load.

#include "app/core/widgets/page_load.h"
#include "localbackend/access_rules.h"
#include "localbackend/demo_admin_access.h"
#include "localbackend/demo_admin_releases.h"
#include "localbackend/demo_admin_storage.h"
#include "localbackend/demo_admin_subscriptions.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/demo_admin_users.h"
#include "localbackend/demo_course_chat.h"
#include "localbackend/demo_course_shares.h"
#include "localbackend/demo_handlers.h"
#include "localbackend/demo_private_messages.h"
#include "localbackend/demo_teacher_reports.h"
#include "tests/support/shell_fixture.h"

using namespace testing;

class TstDemoWalk : public QObject {
  Q_OBJECT
  std::unique_ptr<shell::ShellFixture> s;
  QStringList refusals;  // "METHOD path status" of every refusal or failure

  bool pagesSettled() const {
    if (appRouter().isNavigating() || !s->page()) return false;
    for (PageLoad* load : s->app->findChildren<PageLoad*>()) {
      // The attendance prompt's answer waits on the student, not on the backend.
      if (load->parent() && load->parent()->inherits("AttendancePromptListener")) continue;
      if (load->isBusy()) return false;
    }
    return true;
  }

 private slots:
  void initTestCase() {
    tx::setTimeScale(0.2);
    s = std::make_unique<shell::ShellFixture>();
    s->setOnline(true);
    // As the demo program sets itself up.
    lb::LocalBackend& backend = s->backend();
    backend.db().dropAll();
    backend.loadSeed(demoSeed());
    lb::installAccessRules(backend);
    lb::registerDemoHandlers(backend);
    lb::registerDemoAdminTeachers(backend);
    lb::registerDemoAdminStorage(backend);
    lb::registerDemoPrivateMessages(backend);
    lb::registerDemoAdminAccess(backend);
    lb::registerDemoAdminUsers(backend);
    lb::registerCourseSharesView(backend);
    lb::registerDemoAdminSubscriptions(backend);
    lb::registerDemoTeacherReports(backend);
    lb::registerDemoAdminReleases(backend);
    lb::registerDemoCourseChat(backend);
    connect(&backend, &lb::LocalBackend::requestHandled, this,
            [this](const QString& method, const QString& path, int status) {
              // 406 is the answer to a read of at most one row that found none (the administrator's
              // assistant row, a lesson not yet started): no refusal.
              if (status >= 400 && status != 406) refusals << QStringLiteral("%1 %2 %3").arg(method, path).arg(status);
            });
  }
  void cleanupTestCase() { s.reset(); }

  void walk_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("locations");
    const QString course = QStringLiteral("20000000-0000-4000-8000-000000000001");
    const QString lesson = QStringLiteral("60000000-0000-4000-8000-000000000001");
    QTest::addRow("administrator") << "admin@talvorix.demo"
                                   << "demo-admin-2026"
                                   << QStringList{"/admin/assistants",
                                                  "/admin/teachers",
                                                  "/admin/teacher-permissions",
                                                  "/admin/students",
                                                  "/admin/courses",
                                                  "/admin/applications",
                                                  "/admin/users",
                                                  "/admin/subscriptions",
                                                  "/admin/releases",
                                                  "/admin/storage-management",
                                                  "/admin/subscription-finance",
                                                  "/admin/storage-files"};
    QTest::addRow("assistant") << "assistant@talvorix.demo"
                               << "demo-assistant-2026" << QStringList{};
    QTest::addRow("courses assistant") << "courses@talvorix.demo"
                                       << "demo-assistant-2026" << QStringList{"/admin/courses"};
    QTest::addRow("teacher") << "teacher@talvorix.demo"
                             << "demo-teacher-2026" << QStringList{"/teacher/students"};
    QTest::addRow("expired teacher") << "expired-teacher@talvorix.demo"
                                     << "demo-expired-2026" << QStringList{};
    QTest::addRow("student") << "student@talvorix.demo"
                             << "demo-student-2026"
                             << QStringList{"/student/schedule", "/student/course/" + course,
                                            "/student/lesson/" + lesson};
    QTest::addRow("parent") << "parent@talvorix.demo"
                            << "demo-parent-2026" << QStringList{};
  }
  void walk() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QStringList, locations);
    if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
    SHELL_GO(QStringLiteral("/login"));
    refusals.clear();
    testing::await(s->auth().signInWithPassword(email, password));
    SHELL_GO(QStringLiteral("/"));
    QTRY_VERIFY(pagesSettled());
    const QString home = s->pageName();
    QVERIFY2(!home.isEmpty() && home != QLatin1String("LoginPage"), qPrintable(home));
    QVERIFY(saveScreenshot(
        s->page(), QStringLiteral("demo_walk_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    for (const QString& location : locations) {
      SHELL_GO(location);
      QTRY_VERIFY2(pagesSettled(), qPrintable(location));
    }
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(QStringLiteral("\n"))));
  }
};

QTEST_MAIN(TstDemoWalk)
#include "tst_demo_walk.moc"
