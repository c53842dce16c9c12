// The demo as each README account walks it: the demo seed and handlers behind the platform's rules,
// the real shell, and the account's home and main pages. Nothing a page asks for on the way may be
// refused, and every page ends its load.

#include "app/core/widgets/page_load.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/data/admin_storage_repository.h"
#include "app/features/admin/data/admin_subscription_requests_repository.h"
#include "app/features/admin/data/subscription_finance_repository.h"
#include "app/features/subscriptions/data/subscription_repository.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "platform/failures/failures.h"
#include "tests/support/shell_fixture.h"

using namespace testing;

namespace {

const QString kWalkAssistantPassword = QStringLiteral("walk-assistant-2026");
const QString kWalkExpiredTeacher = QStringLiteral("00000000-0000-4000-8000-000000003601");

// Each administrator-assistant key and the page it opens (support opens a conversation from the
// home, no page of its own).
const QList<QPair<QString, QString>>& walkAssistantPages() {
  static const QList<QPair<QString, QString>> pages = {
      {"manage_teachers", "/admin/teachers"},
      {"manage_students", "/admin/students"},
      {"manage_courses", "/admin/courses"},
      {"support", ""},
      {"teacher_permissions", "/admin/teacher-permissions"},
      {"teacher_applications", "/admin/applications"},
      {"manage_users", "/admin/users"},
      {"subscriptions", "/admin/subscriptions"},
      {"releases", "/admin/releases"},
      {"storage_management", "/admin/storage-management"},
      {"storage_files", "/admin/storage-files"},
      {"subscription_finance", "/admin/subscription-finance"},
  };
  return pages;
}
QString walkAssistantEmail(const QString& key) { return key + QStringLiteral("@assistants.walk.test"); }

}  // namespace

class TstDemoWalk : public QObject {
  Q_OBJECT
  std::unique_ptr<shell::ShellFixture> s;
  QStringList refusals;  // "METHOD path status" of every refusal or failure

  void signInAs(const QString& email, const QString& password) {
    if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
    testing::await(s->auth().signInWithPassword(email, password));
  }
  // The gate over the teacher's home, once it has answered.
  TeacherSubscriptionGate* teacherGate() {
    QWidget* page = s->page();
    if (!page) return nullptr;
    auto* gate = qobject_cast<TeacherSubscriptionGate*>(page);
    if (!gate) gate = page->findChild<TeacherSubscriptionGate*>();
    return gate && gate->finishedChecks() > 0 ? gate : nullptr;
  }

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
    // One assistant for each key, holding that key alone (seeded as the service role).
    int n = 0;
    for (const auto& [key, path] : walkAssistantPages()) {
      const QString id = QStringLiteral("0a000000-0000-4000-8000-0000000001%1").arg(++n, 2, 10, QLatin1Char('0'));
      backend.auth().createUser(walkAssistantEmail(key), kWalkAssistantPassword, tx::Json::object(),
                                tx::Json::object(), id);
      backend.db().insert(QStringLiteral("profiles"), tx::Json{{"id", id.toStdString()},
                                                               {"email", walkAssistantEmail(key).toStdString()},
                                                               {"full_name", key.toStdString()},
                                                               {"role", "staff"},
                                                               {"status", "active"}});
      backend.db().insert(QStringLiteral("admin_assistants"), tx::Json{{"user_id", id.toStdString()},
                                                                       {"is_active", true},
                                                                       {"permissions", tx::Json::array({key.toStdString()})}});
    }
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
    // Each assistant page opens for the key that opens it, and nothing it asks for is refused.
    for (const auto& [key, path] : walkAssistantPages())
      QTest::addRow("assistant holding %s", qPrintable(key))
          << walkAssistantEmail(key) << kWalkAssistantPassword
          << (path.isEmpty() ? QStringList{} : QStringList{path});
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

  // The teacher students page sets the password of a student it lists (one in the teacher's
  // courses alone), who then signs in with it; the function refuses the same call for the
  // administrator's account.
  void teacherSetsItsStudentsPassword() {
    signInAs(QStringLiteral("teacher@talvorix.demo"), QStringLiteral("demo-teacher-2026"));
    const QString student = QStringLiteral("00000000-0000-4000-9000-000000000001");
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
    QCOMPARE(statusFor(student, "walk-student-2026"), 200);
    QCOMPARE(statusFor(admin, "taken-over-2026"), 403);
    signInAs(QStringLiteral("student.0001@talvorix.demo"), QStringLiteral("walk-student-2026"));
    QCOMPARE(s->auth().currentUserId(), student);
    testing::await(s->auth().signOut());
  }

  // Every person the seed shows on a page can sign in: the profile's e-mail is its account's,
  // and those the README names no password for use the one it gives for the rest.
  void everySeededPersonHasAnAccount() {
    QStringList without;
    for (const tx::Json& profile : s->backend().db().rows(QStringLiteral("profiles"))) {
      const tx::Json user = s->backend().auth().userByEmail(tx::textOf(profile, "email"));
      if (tx::textOf(user, "id") != tx::textOf(profile, "id")) without << tx::textOf(profile, "id");
    }
    QVERIFY2(without.isEmpty(), qPrintable(without.join(QStringLiteral(", "))));
    for (const char* email : {"student.0365@talvorix.demo", "student.3101@talvorix.demo", "student.0901@talvorix.demo",
                              "parent.4504@talvorix.demo", "omar@talvorix.demo"}) {
      signInAs(QString::fromLatin1(email), QStringLiteral("demo-people-2026"));
      QVERIFY2(!s->auth().currentUserId().isEmpty(), email);
    }
    testing::await(s->auth().signOut());
  }

  // The expired teacher asks for a renewal, the assistant holding "subscriptions" approves it,
  // and the teacher, signed in again, passes the gate to its tools; the finance page lists the
  // new subscription as active.
  void approvedRenewalOpensTheTeachersTools() {
    const auto openHome = [&] {
      if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
      SHELL_GO(QStringLiteral("/login"));
      testing::await(
          s->auth().signInWithPassword(QStringLiteral("expired-teacher@talvorix.demo"), QStringLiteral("demo-expired-2026")));
      SHELL_GO(QStringLiteral("/"));
    };
    openHome();
    QTRY_VERIFY(teacherGate());
    QCOMPARE(teacherGate()->state(), TeacherSubscriptionGate::State::Expired);
    SubscriptionRepository renewal(*s->fx.client);
    testing::await(renewal.submitRenewal(QStringLiteral("10000000-0000-4000-8000-000000000701"),
                                         SubscriptionRepository::bankTransfer, QStringLiteral("TRX-WALK"), QString()));

    signInAs(walkAssistantEmail(QStringLiteral("subscriptions")), kWalkAssistantPassword);
    AdminSubscriptionRequestsRepository requests(*s->fx.client);
    QString pending;
    for (const auto& row : testing::await(requests.getSubscriptionRequests()))
      if (row.teacherId() == kWalkExpiredTeacher && row.status() == QLatin1String("pending_review")) pending = row.id();
    QVERIFY(!pending.isEmpty());
    testing::await(requests.reviewSubscription(QString(), true, pending));

    openHome();
    QTRY_VERIFY(teacherGate());
    QCOMPARE(teacherGate()->state(), TeacherSubscriptionGate::State::Active);

    signInAs(walkAssistantEmail(QStringLiteral("subscription_finance")), kWalkAssistantPassword);
    SubscriptionFinanceRepository finance(*s->fx.client);
    const SubscriptionFinanceRepository::Ledger ledger = testing::await(finance.load());
    bool listed = false;
    for (const auto& row : ledger.subscriptions)
      listed = listed || (row.teacherId() == kWalkExpiredTeacher && row.planName() == QStringLiteral("الباقة السنوية") &&
                          row.status() == QLatin1String("active"));
    QVERIFY(listed);
    testing::await(s->auth().signOut());
  }

  // What the assistant pages write, each under the key that opens its page alone.
  void assistantPagesWriteUnderTheirKey() {
    const QString teacher = QStringLiteral("00000000-0000-4000-8000-000000004601");
    signInAs(walkAssistantEmail(QStringLiteral("teacher_permissions")), kWalkAssistantPassword);
    AdminTeachersRepository admin(*s->fx.client);
    QVERIFY(testing::await(admin.getTeacherPermissions(teacher)).has_value());
    const tx::Json saved =
        testing::await(admin.updateTeacherPermissions({{QStringLiteral("can_add_payment"), true}}, teacher));
    QVERIFY(tx::field(saved, "can_add_payment") == tx::Json(true));

    signInAs(walkAssistantEmail(QStringLiteral("storage_management")), kWalkAssistantPassword);
    AdminStorageRepository storage(*s->fx.client);
    testing::await(storage.setTeacherQuota(teacher, 104857600));
    bool quotaShown = false;
    for (const auto& row : testing::await(storage.teacherStorage()))
      quotaShown = quotaShown || (row.id() == teacher && row.quotaBytes() == 104857600);
    QVERIFY(quotaShown);

    signInAs(walkAssistantEmail(QStringLiteral("subscription_finance")), kWalkAssistantPassword);
    SubscriptionFinanceRepository finance(*s->fx.client);
    const QString subscription = QStringLiteral("10000000-0000-4000-8000-000000000602");
    const auto paid = [&] {
      for (const auto& row : testing::await(finance.load()).subscriptions)
        if (row.subscriptionId() == subscription) return row.paidMinor();
      return qint64(-1);
    };
    const qint64 before = paid();
    testing::await(finance.recordPayment({.subscriptionId = subscription,
                                          .amount = 100,
                                          .paidAt = QDateTime::currentDateTimeUtc(),
                                          .method = QStringLiteral("cash")}));
    QCOMPARE(paid(), before + 10000);
    testing::await(finance.updateDates(QStringLiteral("10000000-0000-4000-8000-000000005101"),
                                       QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC),
                                       QDateTime(QDate(2025, 8, 1), QTime(0, 0), Qt::UTC)));
    testing::await(s->auth().signOut());
  }

  // The administrator adds a teacher ("إضافة معلم"), who is then offered as a course's teacher and
  // can be given a course, as the teachers and courses pages do it.
  void administratorAddsATeacherAndGivesThemACourse() {
    if (!s->auth().currentUserId().isEmpty()) testing::await(s->auth().signOut());
    testing::await(s->auth().signInWithPassword(QStringLiteral("admin@talvorix.demo"), QStringLiteral("demo-admin-2026")));
    AdminTeachersRepository teachers(*s->fx.client);
    const tx::Json created = testing::await(teachers.createTeacher(
        QStringLiteral("معلم جديد"), QStringLiteral("new-teacher@talvorix.demo"), QStringLiteral("new-teacher-2026"),
        QString(), QString(), QString(), QString(), QStringLiteral("الرياضيات"), 52428800));
    const QString teacherId = tx::textOf(created, "teacherId");
    QVERIFY(!teacherId.isEmpty());

    AdminCoursesRepository courses(*s->fx.client);
    const auto offered = [&] {
      const AdminCoursesRepository::Catalog catalog = testing::await(courses.loadCatalog());
      for (const auto& t : catalog.teachers)
        if (t.id() == teacherId) return true;
      return false;
    };
    QVERIFY(offered());
    // Another teacher's course, so that the walk's own accounts keep theirs.
    const QString course = QStringLiteral("20000000-0000-4000-8000-000000004901");
    testing::await(courses.transferCourse(course, teacherId));
    const AdminCoursesRepository::Catalog catalog = testing::await(courses.loadCatalog());
    bool given = false;
    for (const auto& c : catalog.courses) given = given || (c.id() == course && c.teacherId() == teacherId);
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
