/*
 * Renders the student home at chosen window sizes and checks pixels, positions, column counts and
 * timing. Screens are saved to a folder settled once at the start, while the window size and the
 * seed are set again before each test. Size and seed have to be in place before the home opens,
 * since both shape its first load and layout. The last test swaps the seed for 500 courses to
 * check that the card grids build widgets only near the view.
 */
#include "app/core/theme/app_theme.h"
#include "home_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QScrollBar>

using home::HomeFixture;
using tx::Json;

// The student home as a reviewer sees it (screens in the build folder), its layout rules, and
// how it copes with hundreds of courses.
class TstStudentHomeScreen : public QObject {
  Q_OBJECT
  std::unique_ptr<HomeFixture> s;
  // Where the screens are saved; filled in by initTestCase.
  QString folder;

  // Searches the home as it stands, so the home must be open first.
  CardGrid* grid(const QString& name) { return s->in<CardGrid>(name); }

 private slots:
  void initTestCase() {
    QString base = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
    // Without the variable, as in a run started by hand, the screens go to the system's temporary
    // folder.
    if (base.isEmpty()) base = QDir::tempPath();
    folder = base + QStringLiteral("/screens");
    QDir().mkpath(folder);
    s = std::make_unique<HomeFixture>(QStringLiteral("studenthome_screen"));
  }
  void cleanupTestCase() { s.reset(); }
  void init() {
    // A very tall window brings much more of the page into view; cards far from the view have no
    // widgets to find or to draw.
    s->app->resize(1280, 3000);
    s->reseed();
  }

  void screenshot() {
    QVERIFY(s->openHome());
    QTest::qWait(50);
    // Checked before the screens are taken, as a missing font would change how every text is
    // drawn.
    QVERIFY(AppTheme::cairoLoaded());
    const QImage full = s->app->grab().toImage();
    QVERIFY(full.save(folder + QStringLiteral("/student_home_full.png")));
    QVERIFY(s->in("availableCoursesSection")->grab().save(folder + QStringLiteral("/student_home_available.png")));
    s->app->resize(1280, 900);
    QTest::qWait(50);
    const QImage top = s->app->grab().toImage();
    QVERIFY(top.save(folder + QStringLiteral("/student_home.png")));
    // The theme's page background, and right to left: the greeting starts at the card's right side.
    QCOMPARE(top.pixelColor(25, 95).name(), QString("#f7f8fc"));
    QCOMPARE(s->page()->layoutDirection(), Qt::RightToLeft);
    auto* greeting = s->in<QLabel>("welcomeGreeting");
    auto* card = s->in("welcomeCard");
    // Maps the label's right edge into the card's coordinates. In a card 1200 wide, for example,
    // it must lie beyond 1160.
    const int greetingRight = greeting->mapTo(card, QPoint(greeting->width(), 0)).x();
    QVERIFY2(greetingRight > card->width() - 40, qPrintable(QString::number(greetingRight)));
    // The product name stands at the right end of the header bar.
    auto* name = s->in("productName");
    QVERIFY(name->mapTo(s->app.get(), QPoint(0, 0)).x() > s->app->width() / 2);
  }

  void layoutByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("portalColumns");
    QTest::addColumn<int>("courseColumns");
    QTest::addColumn<int>("margin");
    // The widths lie clear of the thresholds in the row names, 680 for 600 and 720 for 650, so a
    // few pixels lost to frames do not move a case across. Tiles and course cards change columns
    // at different widths, hence two columns of numbers.
    QTest::addRow("narrow") << 560 << 1 << 1 << 14;
    QTest::addRow("from 600") << 680 << 2 << 1 << 24;
    QTest::addRow("from 650") << 720 << 2 << 2 << 24;
    QTest::addRow("from 1000") << 1100 << 3 << 2 << 24;
    QTest::addRow("wide") << 1400 << 3 << 3 << 24;
  }
  void layoutByWidth() {
    QFETCH(int, width);
    QFETCH(int, portalColumns);
    QFETCH(int, courseColumns);
    QFETCH(int, margin);
    s->app->resize(width, 3000);
    QVERIFY(s->openHome());
    QTest::qWait(30);
    QCOMPARE(grid("portalGrid")->columns(), portalColumns);
    QCOMPARE(grid("myCoursesGrid")->columns(), courseColumns);
    auto* tile = s->in("portalTile_lessons");
    QVERIFY(tile);
    // Tiles keep a ratio of 2.4 to 1, for example 360 by 150. The slack of 3 covers whole pixels:
    // rounding the height by half a pixel already shifts the product by 1.2.
    QVERIFY(qAbs(tile->width() - 2.4 * tile->height()) <= 3);
    // The fixed height of 350 is expected just where cards stand side by side.
    if (courseColumns > 1) QCOMPARE(s->myCard("e1")->height(), 350);
    const QWidget* body = s->in<QScrollArea>("dashboardScroll")->widget();
    QCOMPARE(body->layout()->contentsMargins().left(), margin);
  }

  void hundredsOfCourses() {
    // 500 published courses, every one with an active enrollment of the student.
    Json seed = home::baseSeed();
    Json& courses = seed["tables"]["courses"]["rows"];
    Json& enrollments = seed["tables"]["enrollments"]["rows"];
    courses = Json::array();
    enrollments = Json::array();
    // Emptied as well, since the withdrawal requests of the base seed belong to enrollments that
    // are replaced here.
    seed["tables"]["course_withdrawal_requests"]["rows"] = Json::array();
    for (int i = 0; i < 500; ++i) {
      // Starting at 1000 keeps the numbers at four digits, c1000 to c1499, so text order and
      // number order agree.
      const std::string n = std::to_string(1000 + i);
      courses.push_back({{"id", "c" + n}, {"title", "Course " + n}, {"description", "About course " + n}, {"grade", "10"},
                         {"teacher_id", i % 2 ? "t1" : "t2"}, {"cover_url", nullptr}, {"price", 50}, {"currency", "ILS"},
                         {"duration_days", 30}, {"is_published", true}, {"join_code", "J" + n}, {"subject_id", "sub1"},
                         {"announcement_sent_at", nullptr}});
      // Each enrollment is a minute younger than the one before: e1000 at 10:00, e1499 at 18:19
      // the same day. Distinct times make the order of the cards certain.
      enrollments.push_back({{"id", "e" + n}, {"course_id", "c" + n}, {"student_id", "u-stu"}, {"status", "active"},
                             {"start_date", nullptr}, {"end_date", nullptr}, {"fee", 50}, {"paid", 0}, {"notes", nullptr},
                             {"created_at", tx::toStd(QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC)
                                                              .addSecs(60 * i).toString(Qt::ISODate))}});
    }
    s->reseed(seed);
    // Back to an ordinary height, because the number of built cards depends on how much is in
    // view.
    s->app->resize(1280, 900);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(s->openHome());
    QTest::qWait(1);  // one turn of the loop: the grids lay out
    const qint64 loadAndRender = timer.elapsed();
    qInfo("load and first render of 500 + 500 courses: %lld ms", loadAndRender);
    QVERIFY2(loadAndRender < 8000, qPrintable(QString::number(loadAndRender)));
    QCOMPARE(s->text("myCoursesCount"), QString("500 مقرر"));
    QCOMPARE(grid("availableCoursesGrid")->count(), 500);
    // Only the cards near the view have widgets.
    QVERIFY2(grid("availableCoursesGrid")->builtCount() + grid("myCoursesGrid")->builtCount() < 60,
             qPrintable(QString::number(grid("availableCoursesGrid")->builtCount())));

    // Scrolling through the whole body stays quick and keeps few cards alive.
    QScrollBar* bar = s->in<QScrollArea>("dashboardScroll")->verticalScrollBar();
    timer.restart();
    int steps = 0;
    // Steps of 300 stay well below the window height of 900, so no stretch is jumped over. Each
    // turn of the event loop lets the grids react, and the cap of 2000 ends the loop if the body
    // keeps growing.
    while (bar->value() < bar->maximum() && steps < 2000) {
      bar->setValue(bar->value() + 300);
      QCoreApplication::processEvents();
      ++steps;
    }
    const qint64 scrolling = timer.elapsed();
    qInfo("scrolled %d steps in %lld ms", steps, scrolling);
    // Shows that the body really was long, and keeps the division below away from zero.
    QVERIFY(steps > 10);
    QVERIFY2(scrolling / steps < 100, qPrintable(QString::number(scrolling)));
    QVERIFY(grid("availableCoursesGrid")->builtCount() + grid("myCoursesGrid")->builtCount() < 60);
    // The last course card can be reached.
    QWidget* last = grid("myCoursesGrid")->revealCard(499);
    QVERIFY(last);
    QCOMPARE(last->objectName(), QString("myCourseCard_e1000"));  // newest first
  }
};

QTEST_MAIN(TstStudentHomeScreen)
#include "tst_student_home_screen.moc"
