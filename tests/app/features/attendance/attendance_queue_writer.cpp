// Records manual attendance marks while the backend is out of reach, so that each goes to the
// local queue, until it is killed. After each mark it prints "<operation id> <student id>
// <recorded at>" once the mark was reported queued, so that the test knows which marks the queue
// promised to keep.
//
// Usage: attendance_queue_writer <box folder> <first index> <teacher id>
#include "app/features/attendance/data/attendance_repository.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"
#include "platform/store/box_store.h"
#include "tests/support/app_fixture.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: attendance_queue_writer <box folder> <first index> <teacher id>\n");
    return 2;
  }
  try {
    tx::BoxStore::initialize(args.at(1));
    // Sign in against a backend of its own, then lose it: the session stays, the backend is gone.
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Teacher, args.at(3));
    auto offline = fx.offlineClient();
    if (!offline->auth().isSignedIn()) throw tx::StateError(QStringLiteral("the offline client lost the session"));

    qint64 index = args.at(2).toLongLong();
    AttendanceRepository repo(*offline, [&index] {
      return QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
    });
    const QDateTime day(QDate(2025, 3, 7), QTime(12, 0), Qt::LocalTime);
    tx::ManualClock clock;
    tx::Clock::install(&clock);
    for (;; ++index) {
      const QDateTime recordedAt = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC).addSecs(index);
      clock.set(recordedAt);
      const QString student = QStringLiteral("s-%1").arg(index);
      if (testing::await(repo.recordAttendance("c1", "ss1", student, "present", day)))
        throw tx::StateError(QStringLiteral("a mark reached a backend that should be out of reach"));
      const QString line = QStringLiteral("00000000-0000-4000-8000-%1 %2 %3")
                               .arg(index, 12, 10, QLatin1Char('0'))
                               .arg(student, recordedAt.toString(Qt::ISODateWithMs));
      std::printf("%s\n", line.toUtf8().constData());
      std::fflush(stdout);
    }
  } catch (const tx::Failure& e) {
    std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
    return 1;
  }
}
