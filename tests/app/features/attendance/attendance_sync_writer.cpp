// Queues manual attendance marks while the backend is out of reach, then pushes them with the
// attendance screen's sync button against a backend of its own, and waits to be killed. Prints
// "queued <operation id>" once a mark was reported queued, "written <operation id>" when the
// backend stored a mark (before its reply leaves, so before the queue may let the mark go), and
// "done" when the push ended.
//
// Usage: attendance_sync_writer <box folder> <marks>
#include "app/features/attendance/data/attendance_repository.h"
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "platform/failures/failures.h"
#include "platform/store/box_store.h"
#include "tests/support/page_host.h"

#include <QApplication>
#include <QSet>
#include <QToolButton>
#include <cstdio>

namespace {
void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: attendance_sync_writer <box folder> <marks>\n");
    return 2;
  }
  try {
    tx::BoxStore::initialize(args.at(1));
    testing::PageHost host;
    host.addRows(R"json({
      "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra"}],
      "attendance_sessions": [{"id": "ss1", "course_id": "c1", "title": "الأولى", "status": "open",
                               "created_at": "2025-03-01T08:00:00+00:00"}]
    })json");
    // The marked students are the course's: the backend takes marks of its students only.
    tx::Json students = tx::Json::array();
    for (int i = 0; i < args.at(2).toInt(); ++i)
      students.push_back(tx::Json{{"course_id", "c1"}, {"student_id", tx::toStd(QStringLiteral("s-%1").arg(i))}, {"status", "active"}});
    host.addRows(tx::Json{{"enrollments", students}});
    host.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));

    // The marks go to the queue through a client whose backend is out of reach.
    {
      auto offline = host.offlineClient();
      int index = 0;
      AttendanceRepository repo(*offline, [&index] {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
      });
      const int marks = args.at(2).toInt();
      for (index = 0; index < marks; ++index) {
        const QString student = QStringLiteral("s-%1").arg(index);
        if (testing::await(repo.recordAttendance("c1", "ss1", student, "present", QDateTime::currentDateTime())))
          throw tx::StateError(QStringLiteral("a mark reached a backend that should be out of reach"));
        say(QStringLiteral("queued 00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0')));
      }
    }

    QSet<QString> written;
    QObject::connect(
        &host.backend, &lb::LocalBackend::requestHandled, [&](const QString& method, const QString& path, int status) {
          if (path != QLatin1String("/rest/v1/attendance") || method == QLatin1String("GET") || status >= 300) return;
          for (const tx::Json& row : host.backend.db().rows(QStringLiteral("attendance"))) {
            const QString op = tx::textOf(row, "client_operation_id");
            if (op.isEmpty() || written.contains(op)) continue;
            written.insert(op);
            say(QStringLiteral("written ") + op);
          }
        });

    auto* page = new AttendanceManagementPage(host.app());
    host.show(page);
    if (!QTest::qWaitFor([page] { return !page->isLoading(); }, 20000))
      throw tx::StateError(QStringLiteral("the attendance screen did not load"));
    auto* sync = page->findChild<QToolButton*>(QStringLiteral("syncButton"));
    if (!sync || !sync->isVisible()) throw tx::StateError(QStringLiteral("no sync button for the queued marks"));
    sync->click();
    // Unsettled in time: the test that started this program finds the marks still queued.
    (void)QTest::qWaitFor([page] { return page->settledCount() > 0; }, 60000);
    say(QStringLiteral("done"));
    return app.exec();
  } catch (const tx::Failure& e) {
    std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
    return 1;
  }
}
