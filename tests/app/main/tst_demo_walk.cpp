// The demo as each README account walks it: the demo seed and handlers behind the platform's rules,
// the real shell, and the account's home and main pages. Nothing a page asks for on the way may be
// refused, and every page ends its load.

#include "app/core/widgets/page_load.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "app/features/admin/data/admin_repository.h"
#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "platform/failures/failures.h"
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
    // The demo program's handler set, registered by the one function the program calls.
    s->fx.useDemoHandlers();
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

  // The teacher students page sets the password of one of the teacher's students; the function
  // refuses the same call for the administrator's account.
  void teacherSetsItsStudentsPassword() {
    if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
    testing::await(
        s->auth().signInWithPassword(QStringLiteral("teacher@talvorix.demo"), QStringLiteral("demo-teacher-2026")));
    const QString student = tx::textOf(s->backend().auth().userByEmail(QStringLiteral("student@talvorix.demo")), "id");
    const QString admin = tx::textOf(s->backend().auth().userByEmail(QStringLiteral("admin@talvorix.demo")), "id");
    const auto statusFor = [&](const QString& target, const char* password) {
      try {
        return testing::await(s->fx.client->functions().invoke(
                                  QStringLiteral("admin-change-teacher-password"),
                                  tx::Json{{"userId", target.toStdString()}, {"password", password}}))
            .status;
      } catch (const tx::FunctionException& e) {
        return e.status();
      }
    };
    QCOMPARE(statusFor(student, "demo-student-2026"), 200);
    QCOMPARE(statusFor(admin, "taken-over-2026"), 403);
    testing::await(s->auth().signOut());
  }

  // The administrator adds a teacher ("إضافة معلم"), who is then offered as a course's teacher and
  // can be given a course, as the teachers and courses pages do it.
  void administratorAddsATeacherAndGivesThemACourse() {
    if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
    testing::await(s->auth().signInWithPassword(QStringLiteral("admin@talvorix.demo"), QStringLiteral("demo-admin-2026")));
    AdminRepository teachers(*s->fx.client);
    const tx::Json created = testing::await(teachers.createTeacher(
        QStringLiteral("معلم جديد"), QStringLiteral("new-teacher@talvorix.demo"), QStringLiteral("new-teacher-2026"),
        QString(), QString(), QString(), QString(), QStringLiteral("الرياضيات"), 52428800));
    const QString teacherId = tx::textOf(created, "teacherId");
    QVERIFY(!teacherId.isEmpty());

    AdminCoursesRepository courses(*s->fx.client);
    const auto offered = [&] {
      const AdminCoursesRepository::Catalog catalog = testing::await(courses.loadCatalog());
      for (const tx::Json& t : catalog.teachers)
        if (tx::textOf(t, "id") == teacherId) return true;
      return false;
    };
    QVERIFY(offered());
    // Another teacher's course, so that the walk's own accounts keep theirs.
    const QString course = QStringLiteral("20000000-0000-4000-8000-000000004901");
    testing::await(courses.transferCourse(course, teacherId));
    const AdminCoursesRepository::Catalog catalog = testing::await(courses.loadCatalog());
    bool given = false;
    for (const tx::Json& c : catalog.courses)
      given = given || (tx::textOf(c, "id") == course && tx::textOf(c, "teacher_id") == teacherId);
    QVERIFY(given);

    // The new teacher signs in and sees the course as theirs.
    testing::await(s->auth().signOut());
    testing::await(s->auth().signInWithPassword(QStringLiteral("new-teacher@talvorix.demo"),
                                                QStringLiteral("new-teacher-2026")));
    const tx::JsonList mine = testing::await(s->fx.client->from(QStringLiteral("courses"))
                                                 .select(QStringLiteral("id"))
                                                 .eq(QStringLiteral("teacher_id"), teacherId)
                                                 .list());
    QCOMPARE(mine.size(), 1);
    testing::await(s->auth().signOut());
  }
};

QTEST_MAIN(TstDemoWalk)
#include "tst_demo_walk.moc"
