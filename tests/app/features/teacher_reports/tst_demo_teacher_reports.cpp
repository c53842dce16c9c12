// The demo seed gives the demo teacher withdrawal requests in every state and a course whose
// report fills every section; both pages are shown over it as scripts/run.sh serves it.

#include "app/features/teacher_reports/presentation/teacher_reports_page.h"
#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"
#include "app/core/widgets/filter_chips.h"
#include "localbackend/database.h"
#include "localbackend/demo_teacher_reports.h"
#include "tests/support/action_row_finders.h"
#include "localbackend/local_backend.h"
#include "platform/backend/auth.h"
#include "tests/support/page_host.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace testing;
using tx::Json;

namespace {

// The course picked in aFullCourseReport; it must equal an id in the demo rows, or findData
// returns -1 there.
const QString kMechanics = QStringLiteral("20000000-0000-4000-8000-000000000002");

// A host over the demo's rows, signed in as the demo teacher.
std::unique_ptr<PageHost> demoHost() {
  auto host = std::make_unique<PageHost>();
  // The tables are emptied before the seed goes in, so the exact card counts below rest on the
  // demo's rows alone. Signing in comes last and is awaited, so a page built on this host starts
  // with the teacher's session.
  host->backend.db().dropAll();
  host->backend.loadSeed(testing::demoSeed());
  lb::registerDemoTeacherReports(host->backend);
  await(host->client->auth().signInWithPassword(QStringLiteral("teacher@talvorix.demo"),
                                                QStringLiteral("demo-teacher-2026")));
  return host;
}

}  // namespace

// Each test builds its own host, so what one page does to the data cannot reach the other test.
class TstDemoTeacherReports : public QObject {
  Q_OBJECT
 private slots:
  void withdrawalRequestsInEveryState() {
    auto host = demoHost();
    auto* page = new TeacherWithdrawalRequestsPage(host->app());
    QVERIFY(host->showPage(page, true));
    // Loading is asynchronous. Asking for one load as well as for idleness keeps a page that has
    // not started yet from passing as finished.
    QTRY_VERIFY(page->loadCount() == 1 && !page->isLoading());
    QCOMPARE(page->shownIds().size(), 2);
    for (const QString& id : page->shownIds()) {
      const auto card = cardLook(page->findChild<InfoCardList*>("withdrawalRequestCards"), id);
      QVERIFY(card);
      // The two Arabic texts mean "student" and "unknown course". A card showing them is not empty
      // but names nobody, so they are ruled out as well.
      QVERIFY(!card->title.isEmpty() && card->title != QLatin1String("طالب"));
      QVERIFY(!card->subtitle.isEmpty() && card->subtitle != QLatin1String("مقرر غير معروف"));
    }
    QVERIFY(saveScreenshot(page, "demo_teacher_withdrawal_requests"));
    page->findChild<FilterChips*>("segmentChips")->chip("all")->click();
    // Compared without waiting: the chip's click must have changed the list by the time it
    // returns, from two requests to all four.
    QCOMPARE(page->shownIds().size(), 4);
    QVERIFY(saveScreenshot(page, "demo_teacher_withdrawal_requests_all"));
    QVERIFY(closeWhenIdle<TeacherWithdrawalRequestsPage>(host));
  }

  // Every section of the mechanics course has rows, so every figure counts something.
  void aFullCourseReport() {
    auto host = demoHost();
    auto* page = new TeacherReportsPage(host->app());
    QVERIFY(host->showPage(page, true));
    QTRY_VERIFY(page->loadsFinished() >= 2 && !page->isLoading());
    auto* courses = page->findChild<QComboBox*>("courseBox");
    const int at = courses->findData(kMechanics);
    QVERIFY(at >= 0);
    courses->setCurrentIndex(at);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the signal is
    // sent by hand to act as the user's pick.
    emit courses->activated(at);
    // Both conditions are needed, or the checks below could read the report of the course shown
    // before.
    QTRY_VERIFY(page->selectedCourseId() == kMechanics && !page->isLoading());
    // The name of the dataset is the failure message, since the line alone would not tell which
    // one was empty.
    for (const QString& dataset : QStringList{"enrollments", "attendance", "exams", "attempts", "assignments",
                                              "submissions", "monthly_fees", "payments"})
      QVERIFY2(!page->report().value(dataset).isEmpty(), qPrintable(dataset));
    for (const QString& figure :
         QStringList{"activeStudentsFigure", "attendanceRecordsFigure", "examAttemptsFigure", "assignmentsFigure",
                     "presentFigure", "feesTotalFigure", "paidTotalFigure", "paymentsFigure"}) {
      const QString value = textIn(page, figure);
      // Counts show nothing as 0 and money as 0.00, so both texts are refused.
      QVERIFY2(!value.isEmpty() && value != "0" && value != "0.00", qPrintable(figure));
    }
    QVERIFY(saveScreenshot(page, "demo_teacher_reports"));
    QVERIFY(closeWhenIdle<TeacherReportsPage>(host));
  }
};

QTEST_MAIN(TstDemoTeacherReports)
#include "tst_demo_teacher_reports.moc"
