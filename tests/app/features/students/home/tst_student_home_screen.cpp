#include "app/core/theme/app_theme.h"
#include "home_rows.h"
#include "tests/support/widget_finders.h"

#include <algorithm>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using home::baseRows;
using home::child;
using home::fresh;
using home::Json;
using home::myCard;
using home::openHome;
using home::PageHost;
using home::portalTile;
using home::prepare;
using home::signIn;
using home::testNow;
using home::text;

namespace {

QString screenshotFolder() {
  const QString dir =
      qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

// A dialog as the user sees it: over the page it belongs to, the page dimmed.
bool saveDialogOverPage(QWidget* page, QDialog* dialog, const QString& name) {
  QImage shot = page->window()->grab().toImage();
  QPainter painter(&shot);
  painter.fillRect(shot.rect(), QColor(0, 0, 0, 90));
  const QPixmap picture = dialog->grab();
  painter.drawPixmap((shot.width() - picture.width()) / 2, (shot.height() - picture.height()) / 2, picture);
  painter.end();
  return shot.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

using testing::openDialog;

}  // namespace

// The student home as a reviewer sees it (screens in the build folder), its layout rules, and
// how it copes with hundreds of courses.
class TstStudentHomeScreen : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  tx::ManualClock clock{testNow()};

  CardGrid* grid(const QString& name) { return host->find<CardGrid>(name); }

 private slots:
  void initTestCase() {
    host = std::make_unique<PageHost>();
    prepare(*host, clock);
  }
  void cleanupTestCase() { host.reset(); }
  void init() { fresh(*host); }

  void screenshots() {
    signIn(*host);
    auto* page = openHome(*host);
    QVERIFY(page);
    QTest::qWait(50);
    QVERIFY(AppTheme::cairoLoaded());
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("student_home")));
    const QImage top = page->grab().toImage();
    // The theme's page background, and right to left: the greeting starts at the card's right side.
    QCOMPARE(top.pixelColor(25, 95).name(), QString("#f7f8fc"));
    QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
    auto* greeting = host->find<QLabel>("welcomeGreeting");
    auto* card = host->find("welcomeCard");
    const int greetingRight = greeting->mapTo(card, QPoint(greeting->width(), 0)).x();
    QVERIFY2(greetingRight > card->width() - 40, qPrintable(QString::number(greetingRight)));
    // The product name stands at the right end of the header bar.
    QVERIFY(host->find("productName")->mapTo(page, QPoint(0, 0)).x() > page->width() / 2);
    // The body scrolled to the student's courses.
    host->find<QScrollArea>("dashboardScroll")->ensureWidgetVisible(host->find("myCoursesSection"), 0, 0);
    QTest::qWait(30);
    QVERIFY(testing::saveScreenshot(page, QStringLiteral("student_home_courses")));

    child<QPushButton>(myCard(*host, "e2"), "withdrawButton")->click();
    QTRY_VERIFY(openDialog("withdrawalDialog"));
    QTest::qWait(30);
    QVERIFY(saveDialogOverPage(page, openDialog("withdrawalDialog"), QStringLiteral("student_home_withdrawal_dialog")));
    openDialog("withdrawalDialog")->reject();
    QTRY_VERIFY(!openDialog("withdrawalDialog"));

    QTest::mouseClick(portalTile(*host, "lessons"), Qt::LeftButton);
    QTRY_VERIFY(openDialog("coursePickerDialog"));
    QTest::qWait(30);
    QVERIFY(saveDialogOverPage(page, openDialog("coursePickerDialog"), QStringLiteral("student_home_course_picker")));
    openDialog("coursePickerDialog")->reject();
    QTRY_VERIFY(!openDialog("coursePickerDialog"));
  }

  void layoutByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("portalColumns");
    QTest::addColumn<int>("courseColumns");
    QTest::addColumn<int>("margin");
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
    host->navigator.resize(width, 3000);
    signIn(*host);
    QVERIFY(openHome(*host));
    QTest::qWait(30);
    QCOMPARE(grid("portalGrid")->columns(), portalColumns);
    QCOMPARE(grid("myCoursesGrid")->columns(), courseColumns);
    auto* tile = portalTile(*host, "lessons");
    QVERIFY(tile);
    QVERIFY(qAbs(tile->width() - 2.4 * tile->height()) <= 3);
    if (courseColumns > 1) QCOMPARE(myCard(*host, "e1")->height(), 350);
    const QWidget* body = host->find<QScrollArea>("dashboardScroll")->widget();
    QCOMPARE(body->layout()->contentsMargins().left(), margin);
    // The student's data stand side by side from 700 wide.
    auto* info = host->find("studentInfoCard");
    const int numberY = host->find("infoStudentNumber")->mapTo(info, QPoint()).y();
    const int schoolY = host->find("infoSchool")->mapTo(info, QPoint()).y();
    QCOMPARE(numberY == schoolY, info->width() >= 700);
  }

  void hundredsOfCourses() {
    // 500 published courses, every one with an active enrollment of the student.
    Json rows = baseRows();
    Json& courses = rows["courses"];
    Json& enrollments = rows["enrollments"];
    courses = Json::array();
    enrollments = Json::array();
    rows["course_withdrawal_requests"] = Json::array();
    for (int i = 0; i < 500; ++i) {
      const std::string n = std::to_string(1000 + i);
      courses.push_back({{"id", "c" + n},
                         {"title", "Course " + n},
                         {"description", "About course " + n},
                         {"grade", "10"},
                         {"teacher_id", i % 2 ? "t1" : "t2"},
                         {"cover_url", nullptr},
                         {"price", 50},
                         {"currency", "ILS"},
                         {"duration_days", 30},
                         {"is_published", true},
                         {"join_code", "J" + n},
                         {"subject_id", "sub1"},
                         {"announcement_sent_at", nullptr}});
      enrollments.push_back(
          {{"id", "e" + n},
           {"course_id", "c" + n},
           {"student_id", "u-stu"},
           {"status", "active"},
           {"start_date", nullptr},
           {"end_date", nullptr},
           {"fee", 50},
           {"paid", 0},
           {"notes", nullptr},
           {"created_at",
            tx::toStd(QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC).addSecs(60 * i).toString(Qt::ISODate))}});
    }
    signIn(*host, rows);
    host->navigator.resize(1280, 900);
    QVERIFY(openHome(*host));
    QTest::qWait(1);  // one turn of the loop: the grids lay out
    QCOMPARE(text(*host, "myCoursesCount"), QString("500 مقرر"));
    QCOMPARE(grid("availableCoursesGrid")->count(), 500);
    // Only the cards near the view have widgets.
    QVERIFY2(grid("availableCoursesGrid")->builtCount() + grid("myCoursesGrid")->builtCount() < 60,
             qPrintable(QString::number(grid("availableCoursesGrid")->builtCount())));

    // Scrolling through the whole body keeps few cards alive at every step, and reaches the end.
    // (What scrolling costs is measured by a benchmark, not asserted here: a busy machine
    // stretches any time.)
    QScrollBar* bar = host->find<QScrollArea>("dashboardScroll")->verticalScrollBar();
    CardGrid* available = grid("availableCoursesGrid");
    CardGrid* mine = grid("myCoursesGrid");
    int steps = 0;
    int mostAlive = 0;
    while (bar->value() < bar->maximum() && steps < 2000) {
      bar->setValue(bar->value() + 300);
      QCoreApplication::processEvents();
      mostAlive = std::max(mostAlive, available->builtCount() + mine->builtCount());
      ++steps;
    }
    QVERIFY(steps > 10);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY2(mostAlive < 60, qPrintable(QString::number(mostAlive)));
    // The last course card can be reached.
    QWidget* last = grid("myCoursesGrid")->revealCard(499);
    QVERIFY(last);
    QCOMPARE(last->objectName(), QString("myCourseCard_e1000"));  // newest first
  }
};

QTEST_MAIN(TstStudentHomeScreen)
#include "tst_student_home_screen.moc"
