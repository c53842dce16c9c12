// The online-students monitor: the backend's answer sorted online first, searched without
// touching the counts, polled silently every 20 seconds with one request at a time, and a failing
// poll that shows the error until a later one brings the list back.
#include "app/core/errors/app_error_message.h"
#include "app/features/attendance/presentation/teacher_student_presence_page.h"
#include "app/core/widgets/action_rows.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

const QString kFailure = QStringLiteral("تعذر تحميل حالة اتصال الطلاب. تأكد من تنفيذ SQL الخاص بميزة الاتصال.");

// B offline, C and A online; "d" says true as text and e has no flag (both offline); the last
// name is spaces only.
Json presenceRows() {
  return Json::parse(R"([
    {"student_id": "b", "full_name": "Basel", "is_online": false},
    {"student_id": "c", "full_name": "Carla", "is_online": true},
    {"student_id": "a", "full_name": "Adam", "is_online": true},
    {"student_id": "d", "full_name": "dina", "is_online": "true"},
    {"student_id": "e", "full_name": "Eli"},
    {"student_id": "f", "full_name": "   ", "is_online": false}
  ])");
}

}  // namespace

class TstTeacherStudentPresencePage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // What the procedure answers next: rows, a failure, or no answer at all.
  enum class Next { Rows, Fail, Hang };
  Next next = Next::Rows;
  Json rows;

  TeacherStudentPresencePage* page() const { return qobject_cast<TeacherStudentPresencePage*>(host->page()); }
  TeacherStudentPresencePage* open() {
    auto* p = new TeacherStudentPresencePage(host->app());
    if (!host->showPage(p, true)) return nullptr;
    return QTest::qWaitFor([p] { return !p->isFetching(); }) ? p : nullptr;
  }
  int calls() const { return requestCount(host->backend, "/rest/v1/rpc/teacher_get_student_presence"); }
  QStringList shown() const {
    QStringList out;
    auto* list = host->find<ActionRowList>("presenceRows");
    if (!list || !list->isVisible()) return out;
    for (int i = 0; i < list->rows()->rowCount(); ++i) {
      const ActionRowLook look = list->rows()->lookAt(i);
      out << look.title + QLatin1Char('|') + look.subtitle;
    }
    return out;
  }

  // The poll timer itself strikes often in the cases about polling; every other time limit keeps
  // its own length, so that a busy machine cannot make a request outlast it.
  QTimer* pollEvery(int ms) const {
    auto* timer = host->page()->findChild<QTimer*>(QStringLiteral("presencePollTimer"));
    if (timer) timer->start(ms);
    return timer;
  }
  // Waits until the poll timer has struck that many more times.
  bool ticks(QTimer* timer, int count) const {
    QSignalSpy spy(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return spy.size() >= count; });
  }

 private slots:
  void init() {
    host = std::make_unique<PageHost>();
    QVERIFY_THROWS_NO_EXCEPTION(host->signInAs(Role::Teacher, QStringLiteral("t-me")));
    next = Next::Rows;
    rows = presenceRows();
    host->backend.registerRpc("teacher_get_student_presence", [this](const Json&, const lb::Caller&) {
      if (next == Next::Hang) return lb::Reply::hangForever();
      if (next == Next::Fail) return lb::postgrestError(404, "PGRST202", "Could not find the function");
      return lb::Reply::json(200, rows);
    });
  }
  void cleanup() { host.reset(); }

  void sortedWithCountsAndNames() {
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    QCOMPARE(textIn(p, QStringLiteral("appBarTitle")), QStringLiteral("الطلاب المتصلون الآن"));
    // Character-code order: the name of spaces first, capitals before small letters.
    QCOMPARE(shown(), QStringList({"Adam|متصل الآن", "Carla|متصل الآن", "طالب بدون اسم|غير متصل", "Basel|غير متصل",
                                   "Eli|غير متصل", "dina|غير متصل"}));
    QCOMPARE(textIn(p, QStringLiteral("totalCount")), QStringLiteral("6 طالب"));
    QCOMPARE(textIn(p, QStringLiteral("onlineCount")), QStringLiteral("متصل: 2"));
    QCOMPARE(textIn(p, QStringLiteral("pollNote")),
             QStringLiteral("تتحدث الحالة تلقائيًا كل 20 ثانية. قد يستغرق ظهور الانقطاع مدة تصل إلى نحو دقيقتين."));
    saveScreenshot(p, QStringLiteral("teacher_student_presence_page"));
  }

  void search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("spaces and capitals") << "  DIN " << QStringList{"dina|غير متصل"};
    QTest::addRow("several") << "a"
                             << QStringList{"Adam|متصل الآن", "Carla|متصل الآن", "Basel|غير متصل", "dina|غير متصل"};
    QTest::addRow("none") << "zzz" << QStringList{};
  }
  void search() {
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    auto* field = host->find<QLineEdit>("presenceSearch");
    field->setText(query);
    QTRY_COMPARE(shown(), names);
    QCOMPARE(host->find("noMatchText")->isVisible(), names.isEmpty());
    // The counts are those of every row, whatever the search.
    QCOMPARE(textIn(p, QStringLiteral("totalCount")), QStringLiteral("6 طالب"));
    QCOMPARE(textIn(p, QStringLiteral("onlineCount")), QStringLiteral("متصل: 2"));
  }

  void noStudents() {
    rows = Json::array();
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    QCOMPARE(textIn(p, QStringLiteral("totalCount")), QStringLiteral("0 طالب"));
    QCOMPARE(textIn(p, QStringLiteral("onlineCount")), QStringLiteral("متصل: 0"));
    QVERIFY(host->find("noMatchText")->isVisible());
  }

  // An answer that is not a list of rows is a failure like any other.
  void answerOfTheWrongShape() {
    rows = Json::parse(R"([{"full_name": "A"}, 3])");
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    QCOMPARE(textIn(p, QStringLiteral("errorText")), kFailure + QLatin1Char('\n') + AppErrorMessage::genericMessage);
    QVERIFY(host->find("retryButton"));
  }

  // The polls run silently; one that fails shows the error, the next good one the list again,
  // without the loading view in between.
  void pollFailsThenRecovers() {
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    QCOMPARE(calls(), 1);
    QVERIFY(pollEvery(20));
    next = Next::Fail;
    QTRY_VERIFY(labelWithText(p, kFailure + QLatin1Char('\n') + AppErrorMessage::genericMessage));
    QVERIFY(calls() >= 2);
    rows[0]["is_online"] = true;  // Basel came online
    next = Next::Rows;
    bool sawLoading = false;
    QVERIFY(QTest::qWaitFor([&] {
      sawLoading = sawLoading || p->isLoading();
      return !labelWithText(p, kFailure + QLatin1Char('\n') + AppErrorMessage::genericMessage) &&
             textIn(p, QStringLiteral("onlineCount")) == QStringLiteral("متصل: 3");
    }));
    QVERIFY(!sawLoading);
    QCOMPARE(shown().mid(0, 3), QStringList({"Adam|متصل الآن", "Basel|متصل الآن", "Carla|متصل الآن"}));
    QVERIFY(!labelWithText(p, kFailure + QLatin1Char('\n') + AppErrorMessage::genericMessage));
  }

  // While one request runs, neither a tick nor the refresh button starts another.
  void oneRequestAtATime() {
    host->client->setIdleTimeout(std::chrono::hours(1));  // the held request must not give up on its own
    TeacherStudentPresencePage* p = open();
    QVERIFY(p);
    next = Next::Hang;
    QTimer* timer = pollEvery(20);
    QVERIFY(timer);
    QTRY_COMPARE(calls(), 2);  // the first tick's silent poll, which does not answer
    QVERIFY(p->isFetching());
    QVERIFY(!p->isLoading());
    QVERIFY(ticks(timer, 4));
    auto* refresh = host->find<QToolButton>("refreshButton");
    refresh->click();
    p->loadPresence();
    QCOMPARE(calls(), 2);
    QVERIFY(!p->isLoading());
    QCOMPARE(shown().size(), 6);
  }

  // Closing the page stops the polls.
  void closingStopsThePolls() {
    QPointer<TeacherStudentPresencePage> p = open();
    QVERIFY(p);
    QPointer<QTimer> timer = pollEvery(20);
    QVERIFY(timer);
    QVERIFY(ticks(timer, 1));
    QVERIFY(host->leaveByBackButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!p);
    QVERIFY(!timer);  // the timer went with the page, so no poll can follow
  }
};

QTEST_MAIN(TstTeacherStudentPresencePage)
#include "tst_teacher_student_presence_page.moc"
