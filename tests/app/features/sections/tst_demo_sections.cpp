// The demo seed gives the demo teacher sections with students and a week of slots that the
// sections page reads, and the demo backend refuses what the hosted database refuses: an
// assignment of an enrollment that is not active or already assigned, and a slot that clashes
// with another of the teacher's slots.

#include "app/features/sections/data/sections_repository.h"
#include "app/features/sections/presentation/section_rules.h"
#include "localbackend/database.h"
#include "localbackend/access_rules.h"
#include "localbackend/local_backend.h"
#include "platform/backend/auth.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using tx::Json;

namespace {

// These ids must match rows of the demo seed; if the seed renumbers them, the tests below lose
// their section and teacher.
const QString kSectionB = QStringLiteral("39000000-0000-4000-8000-000000000001");
const QString kDemoTeacher = QStringLiteral("00000000-0000-4000-8000-000000000003");

}  // namespace

// Every test, and every data row, gets a freshly seeded backend, so a row inserted by one cannot
// clash with the next.
class TstDemoSections : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::BackendFixture> fx;
  // Built on the client inside fx, hence declared after it and reset before it in cleanup.
  std::unique_ptr<SectionsRepository> repo;

 private slots:
  void init() {
    fx = std::make_unique<testing::BackendFixture>();
    fx->backend.loadSeed(testing::demoSeed());
    lb::installAccessRules(fx->backend);
    // Signing in before the repository is used makes its requests run as the demo teacher under
    // the rules installed above.
    testing::await(fx->client->auth().signInWithPassword(QStringLiteral("teacher@talvorix.demo"),
                                                         QStringLiteral("demo-teacher-2026")));
    repo = std::make_unique<SectionsRepository>(*fx->client);
  }
  void cleanup() {
    repo.reset();
    fx.reset();
  }

  // Checks lower bounds, not exact numbers, so the seed may grow without breaking the test.
  void demoTeacherHasAWeekOfSlots() {
    const SectionsSnapshot state = testing::await(repo->load());
    QVERIFY(state.sections.size() >= 5);
    QVERIFY(state.assignments.size() >= 5);
    QVERIFY(!state.profilesById.isEmpty());
    int events = 0;
    QSet<int> days;
    // Offset 0 from Tuesday 15 December 2026 gives Sunday the 13th. Weekday 0 is Sunday, so the
    // loop's day number and date agree: day 2 is the 15th.
    const QDate sunday = SectionRules::weekStart(QDate(2026, 12, 15), 0);
    for (int day = 0; day < 7; ++day) {
      const int count = int(SectionRules::eventsForDay(state, day, sunday.addDays(day)).size());
      events += count;
      if (count > 0) days << day;
    }
    // Prints the number found when the check fails, which a plain QVERIFY would not.
    QVERIFY2(events >= 9, qPrintable(QString::number(events)));
    QVERIFY(days.size() >= 6);
    // Every assigned student of the demo has a name to show.
    for (const SectionAssignmentRow assignment : SectionRules::assignmentsOf(state, kSectionB))
      QVERIFY(!SectionRules::studentLabel(state, SectionRules::studentIdForAssignment(state, assignment))
                   .startsWith(QStringLiteral("اسم")));
  }

  void theDemoRefusesWhatTheDatabaseRefuses_data() {
    QTest::addColumn<QString>("enrollment");
    QTest::addColumn<bool>("allowed");
    QTest::addRow("free active enrollment") << "31000000-0000-4000-8000-000000000005" << true;
    QTest::addRow("already assigned") << "31000000-0000-4000-8000-000000000002" << false;
    // An assignment that has ended no longer blocks its enrollment; one still standing, as in the
    // row above, does.
    QTest::addRow("ended assignment offered again") << "31000000-0000-4000-8000-000000000004" << true;
    QTest::addRow("expired enrollment") << "31000000-0000-4000-8000-000000000010" << false;
    // The enrollment has to be for the course of the section it is assigned to.
    QTest::addRow("another course") << "33000000-0000-4000-8000-000000000004" << false;
  }
  void theDemoRefusesWhatTheDatabaseRefuses() {
    QFETCH(QString, enrollment);
    QFETCH(bool, allowed);
    const auto failure = testing::failureOf(repo->assignEnrollments(kSectionB, {enrollment}, kDemoTeacher));
    // An empty typeName means the call did not fail, so it must be empty exactly when the row is
    // allowed.
    QCOMPARE(failure.typeName.isEmpty(), allowed);
  }

  void aClashingSlotIsRefused() {
    // Weekday 1 is Monday, and an empty end date leaves the slot open-ended.
    SlotPayload clash{.sectionId = kSectionB,
                      .weekday = 1,
                      .start = "16:00",
                      .end = "17:00",
                      .from = "2026-12-01",
                      .until = {},
                      .location = {},
                      .notes = {},
                      .active = true,
                      .updatedAt = "2026-12-15T08:00:00.000Z"};
    QVERIFY(!testing::failureOf(repo->insertSlot(clash)).typeName.isEmpty());
    // Half an hour later the same slot is accepted. This also shows that the refused insert left
    // nothing behind, as a stored 16:00 to 17:00 would overlap 16:30 to 17:30.
    clash.start = "16:30";
    clash.end = "17:30";
    QVERIFY(testing::failureOf(repo->insertSlot(clash)).typeName.isEmpty());
  }
};

// Runs the tests under an application object, whose event loop the awaited calls can use.
QTEST_MAIN(TstDemoSections)
#include "tst_demo_sections.moc"
