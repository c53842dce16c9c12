#include "tests/support/route_pages.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/page_host.h"
#include "tests/support/restyle_watch.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <array>

using namespace testing;

namespace {

// A course with one module, lesson and assignment, so that the pages laid over the home have
// something to show.
const char* kRouteWalkRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher", "is_published": true}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "Unit 1", "order_index": 1, "is_published": true}],
  "lessons": [{"id": "l1", "module_id": "m1", "title": "Lesson 1", "order_index": 1, "is_published": true}],
  "assignments": [{"id": "a1", "lesson_id": "l1", "title": "Homework", "is_published": true}]
})json";

}  // namespace

// Every route a signed-in user can open over their home, and every page the built pages lay over
// another, is left by its back button and by Esc, and the user ends on the page they started from.
class TstRouteWalk : public QObject {
  Q_OBJECT
  std::unique_ptr<shell::ShellFixture> s;

  // The window as it is now, into the build folder's screenshots.
  bool shotAsIs(const QString& name) const {
    const QString dir = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // The layouts a change asked for (and those they ask for in turn) run first.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    return s->app->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  // True once every body of the page has its first answer (no loading view left).
  static bool answered(QWidget* top) {
    for (const PageBody* body : top->findChildren<PageBody*>())
      if (body->current() && body->current()->objectName() == QLatin1String("loadingView")) return false;
    return true;
  }

  // Lays the page a location or a factory makes over the home and waits until its gates are passed
  // and every body has its first answer (what those answers lay in it counts too).
  void openOverHome(const QString& location, const Factory& make) {
    if (make) pushPageUnawaited(s->page(), make(*s->fx.services, s->navigator()));
    else tx::detach(pushLocation(location), "push");
    QTRY_COMPARE(s->navigator()->depth(), 2);
    QTRY_VERIFY(!appRouter().isNavigating());
    QWidget* top = s->page();
    PageHost::waitForGates(top);
    (void)QTest::qWaitFor([top] { return answered(top); });
  }

  // Leaves the top page each way in turn after `open` laid it over the home.
  void leaveEachWay(const std::function<void()>& open, const QString& name) {
    QWidget* home = s->page();
    QVERIFY(home);
    // Last, Alt+Left once more from the page's first list, table or card list that takes the
    // keyboard (where a page that opens on one puts it), when it has one.
    for (int way = 0; way < 5; ++way) {
      const Leave how = way < 4 ? std::array{Leave::BackButton, Leave::Escape, Leave::AltLeft, Leave::MouseBack}[way]
                                : Leave::AltLeft;
      open();
      QTRY_COMPARE(s->navigator()->depth(), 2);
      QTRY_VERIFY(!appRouter().isNavigating());
      QWidget* top = s->page();
      QVERIFY2(top != home, qPrintable(name));
      // The protected player keeps its own close control in place of the back button.
      auto* close = top->findChild<QAbstractButton*>(QStringLiteral("kyrCloseButton"));
      if (how == Leave::BackButton && close) {
        QTRY_VERIFY(close->isVisible());
        close->click();
      } else {
        if (how == Leave::BackButton) {
          // A gated page holds the app bar of its blocked screen too, hidden while the page shows.
          const auto shownBack = [top] {
            for (auto* b : top->findChildren<QAbstractButton*>(QStringLiteral("backButton")))
              if (b->isVisible()) return true;
            return false;
          };
          QVERIFY2(top->findChild<QAbstractButton*>(QStringLiteral("backButton")),
                   qPrintable(name + QStringLiteral(": no back button")));
          QTRY_VERIFY2(shownBack(), qPrintable(name + QStringLiteral(": back button hidden")));
        }
        if (way == 4) {
          QAbstractScrollArea* list = nullptr;
          for (auto* area : top->findChildren<QAbstractScrollArea*>())
            if (!list && area->isVisible() && area->isEnabled() && (area->focusPolicy() & Qt::TabFocus)) list = area;
          if (!list) {
            QVERIFY2(leavePage(*s->navigator(), Leave::Escape), qPrintable(name));
          } else {
            top->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(top->window()));
            // A list shown busy while its page loads takes the keyboard once it shows.
            QTRY_VERIFY2((list->setFocus(Qt::TabFocusReason), QApplication::focusWidget() == list), qPrintable(name));
            QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
          }
        } else {
          QVERIFY2(leavePage(*s->navigator(), how), qPrintable(name));
        }
        // The exam page asks before it lets its student go.
        if (top->objectName() == QLatin1String("StudentExamPage")) {
          QTRY_VERIFY(top->findChild<QAbstractButton*>(QStringLiteral("exitLeaveButton")));
          top->findChild<QAbstractButton*>(QStringLiteral("exitLeaveButton"))->click();
        }
      }
      QTRY_COMPARE(s->navigator()->depth(), 1);
      QCOMPARE(s->page(), home);
    }
  }

 public:
  // The walk runs on a 1024x700 screen, the smallest the client is made for.
  static void initMain() {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"windowFrameMargins": false,
        "screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 700, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + path.toLocal8Bit());
  }

 private slots:
  void initTestCase() {
    tx::setTimeScale(0.2);
    s = std::make_unique<shell::ShellFixture>();
    s->setOnline(true);
    s->fx.addRows(kRouteWalkRows);
  }
  void cleanupTestCase() { s.reset(); }

  void routes_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("location");
    const int student = int(Role::Student), teacher = int(Role::Teacher), admin = int(Role::Admin);
    for (const char* l : {"/student/schedule", "/student/course/c1", "/student/lesson/l1", "/student/assignment/a1",
                          "/student/assignment/%20"})
      QTest::addRow("%s", l) << student << QString::fromLatin1(l);
    QTest::addRow("/teacher/students") << teacher << QStringLiteral("/teacher/students");
    for (const char* l :
         {"/admin/assistants", "/admin/teachers", "/admin/teacher-permissions", "/admin/students", "/admin/courses",
          "/admin/applications", "/admin/users", "/admin/subscriptions", "/admin/releases", "/admin/storage-management",
          "/admin/subscription-finance", "/admin/storage-files", "/parent", "/teacher", "/student"})
      QTest::addRow("admin %s", l) << admin << QString::fromLatin1(l);
  }
  void routes() {
    QFETCH(int, role);
    QFETCH(QString, location);
    s->fx.signInAs(Role(role));
    SHELL_GO(QStringLiteral("/"));
    const QString home = appRouter().currentLocation();
    leaveEachWay([location] { tx::detach(pushLocation(location), "push"); }, location);
    QCOMPARE(appRouter().currentLocation(), home);
  }

  void pushedPages_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<Factory>("make");
    pushedPageRows([](const char* tag, int role, const Factory& make) { QTest::addRow("%s", tag) << role << make; });
  }
  void pushedPages() {
    QFETCH(int, role);
    QFETCH(Factory, make);
    s->fx.signInAs(Role(role));
    SHELL_GO(QStringLiteral("/"));
    AppServices& services = *s->fx.services;
    leaveEachWay([&] { pushPageUnawaited(s->page(), make(services, s->navigator())); },
                 QString::fromLatin1(QTest::currentDataTag()));
  }
  // Opening a page over the home restyles nothing: each part is made where it stays, so nothing
  // styled moves to another parent (which styles it again with all it holds).
  void opensInPlace_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("location");
    QTest::addColumn<Factory>("make");
    for (const char* l : {"/admin/assistants", "/admin/teachers", "/admin/teacher-permissions", "/admin/courses",
                          "/admin/applications", "/admin/users", "/admin/subscriptions", "/admin/releases",
                          "/admin/storage-management", "/admin/subscription-finance", "/admin/storage-files"})
      QTest::addRow("%s", l) << int(Role::Admin) << QString::fromLatin1(l) << Factory();
    pushedPageRows([](const char* tag, int role, const Factory& make) {
      // The exam asks before it lets its student go; the sections calendar lays its day agenda
      // anew for each answer, and the list it drops leaves its scroll area.
      if (qstrcmp(tag, "exam") != 0 && qstrcmp(tag, "sections") != 0)
        QTest::addRow("%s", tag) << role << QString() << make;
    });
  }
  void opensInPlace() {
    QFETCH(int, role);
    QFETCH(QString, location);
    QFETCH(Factory, make);
    s->fx.signInAs(Role(role));
    SHELL_GO(QStringLiteral("/"));
    testing::RestyleWatch watch;
    openOverHome(location, make);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(watch.moves.isEmpty(), qPrintable(watch.moves.join(QStringLiteral("; "))));
    QVERIFY(leavePage(*s->navigator(), Leave::Escape));
    QTRY_COMPARE(s->navigator()->depth(), 1);
  }

  // On a 1024x700 screen no page grows the window past the screen, neither while it shows (with
  // what its first answers laid in it) nor after it is left, and every page fits the window with
  // its own scrolling columns.
  void everyPageStaysInsideTheScreen_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("location");
    QTest::addColumn<Factory>("make");
    const int student = int(Role::Student), teacher = int(Role::Teacher), admin = int(Role::Admin);
    for (const char* l : {"/student/schedule", "/student/course/c1", "/student/lesson/l1", "/student/assignment/a1"})
      QTest::addRow("%s", l) << student << QString::fromLatin1(l) << Factory();
    QTest::addRow("/teacher/students") << teacher << QStringLiteral("/teacher/students") << Factory();
    for (const char* l :
         {"/admin/assistants", "/admin/teachers", "/admin/teacher-permissions", "/admin/students", "/admin/courses",
          "/admin/applications", "/admin/users", "/admin/subscriptions", "/admin/releases", "/admin/storage-management",
          "/admin/subscription-finance", "/admin/storage-files", "/parent", "/teacher", "/student"})
      QTest::addRow("admin %s", l) << admin << QString::fromLatin1(l) << Factory();
    pushedPageRows([](const char* tag, int role, const Factory& make) {
      if (qstrcmp(tag, "exam") != 0) QTest::addRow("%s", tag) << role << QString() << make;
    });
  }
  void everyPageStaysInsideTheScreen() {
    QFETCH(int, role);
    QFETCH(QString, location);
    QFETCH(Factory, make);
    const QRect room = s->app->screen()->availableGeometry();
    QCOMPARE(room.size(), QSize(1024, 700));
    s->fx.signInAs(Role(role));
    SHELL_GO(QStringLiteral("/"));
    s->app->setGeometry(room);
    QTRY_COMPARE(s->app->geometry(), room);
    const auto inside = [&](const char* when) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      const QString what = QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char(' ') + QLatin1String(when);
      QVERIFY2(room.contains(s->app->frameGeometry()),
               qPrintable(what + QStringLiteral(": the window is %1x%2").arg(s->app->width()).arg(s->app->height())));
      const QSize least = s->app->minimumSize().expandedTo(s->app->minimumSizeHint());
      QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
               qPrintable(what + QStringLiteral(": the window asks for %1x%2").arg(least.width()).arg(least.height())));
    };
    const auto failed = [] { return QTest::currentTestFailed(); };
    openOverHome(location, make);
    if (failed()) return;
    QWidget* top = s->page();
    inside("open");
    if (failed()) return;
    if (qstrcmp(QTest::currentDataTag(), "admin /admin/storage-files") == 0)
      QVERIFY(shotAsIs(QStringLiteral("route_walk_storage_files_1024x700")));
    // Every page fits the window's room with its own scrolling columns: the navigator's scrolling
    // of a page taller than the window (its last resort) is not needed.
    auto* overflow = s->navigator()->findChild<QWidget*>(QStringLiteral("pageOverflowBar"));
    QVERIFY(overflow);
    QVERIFY2(!overflow->isVisible() && top->height() <= s->navigator()->height(),
             qPrintable(QStringLiteral("the page is %1 high").arg(top->height())));
    QVERIFY(leavePage(*s->navigator(), Leave::Escape));
    QTRY_COMPARE(s->navigator()->depth(), 1);
    inside("left");
    if (failed()) return;
    // Signed out, the sign-in page and its button are inside the window too.
    if (qstrcmp(QTest::currentDataTag(), "admin /admin/storage-files") == 0) {
      QVERIFY(shotAsIs(QStringLiteral("route_walk_storage_files_left_1024x700")));
      testing::await(s->auth().signOut());
      SHELL_GO(QStringLiteral("/"));
      QTRY_COMPARE(s->pageName(), QStringLiteral("LoginPage"));
      inside("signed out");
      QVERIFY(shotAsIs(QStringLiteral("route_walk_sign_in_1024x700")));
    }
  }
};

QTEST_MAIN(TstRouteWalk)
#include "tst_route_walk.moc"
