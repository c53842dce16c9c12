/*
 * Extends the shell fixture with the data, clock, link launcher and box store that the student
 * home needs, plus lookups for its widgets by object name. A test calls reseed() for a known,
 * signed-out state, then openHome(), which signs in, navigates and waits for the load to end.
 * After that it reads the page through the lookups and the backend's request log through
 * requestsTo(). The clock stands at testNow(), and the seed's announcement times are computed from
 * the same moment, so the NEW mark does not depend on the day of the run.
 */
#pragma once

#include "app/core/widgets/card_grid.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "platform/store/box_store.h"
#include "platform/ui/url_launcher.h"
#include "tests/app/shell/shell_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace home {

// The same id is used for the account, the profile, the students row and the student's
// enrollments; reseed() passes it to createUser so that the signed-in user matches the seeded
// rows.
inline const QString kStudent = QStringLiteral("u-stu");
inline const QString kEmail = QStringLiteral("stu@example.com");

using testing::RecordingLauncher;

// The week the tests live in; the NEW mark counts from here.
inline QDateTime testNow() { return QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC); }
// Gives the ISO time that lies this many seconds before testNow(): ago(3600) is
// 2026-01-10T11:00:00Z.
inline std::string ago(qint64 seconds) {
  return tx::toStd(testNow().addSecs(-seconds).toString(Qt::ISODate));
}

// The student u-stu with a profile and a students row; teachers t1 (named), t3 (blank name) and
// t2 (no public profile); published courses c1, c2, c4 and the unpublished c3; the student is
// active in c1, c2 and c3; e1 has a rejected and then a pending withdrawal request; two unread
// notifications of the student.
inline tx::Json baseSeed() {
  using tx::Json;
  // The tests' expected texts rest on these rows. A price of 0 with a null currency is shown as a
  // fee, whereas a null price shows none; w2 is dated after w1, so it decides the withdrawal state
  // of e1. Changing a value here means checking the expectations in the tests too.
  Json seed = tx::parseJson(R"json({"tables": {
  "profiles": {"rows": [{"id": "u-stu", "full_name": "  Sara Khaled ", "phone": null, "role": "student", "status": "active"}]},
  "students": {"rows": [{"id": "u-stu", "student_number": "S-100", "grade": "11", "school_name": " "}]},
  "subjects": {"rows": [{"id": "sub1", "name": "Mathematics", "icon": null}]},
  "teacher_public_profiles": {"rows": [
    {"id": "t1", "full_name": "  Ahmed Saleh ", "governorate": "Nablus", "city": " Jenin ", "address": null, "specialization": "Algebra"},
    {"id": "t3", "full_name": "   ", "governorate": null, "city": null, "address": null, "specialization": null}
  ]},
  "courses": {
    "foreign_keys": [{"column": "subject_id", "references": "subjects.id"}],
    "rows": [
      {"id": "c1", "title": "Algebra", "description": "Equations", "grade": "10", "teacher_id": "t1", "cover_url": null,
       "price": 100, "currency": "ILS", "duration_days": 30, "is_published": true, "join_code": "ALG123", "subject_id": "sub1",
       "announcement_sent_at": null},
      {"id": "c2", "title": "Biology", "description": null, "grade": "11", "teacher_id": "t2", "cover_url": null,
       "price": 0, "currency": null, "duration_days": 60, "is_published": true, "join_code": null, "subject_id": null,
       "announcement_sent_at": null},
      {"id": "c3", "title": "Chemistry", "description": "Atoms", "grade": "12", "teacher_id": "t3", "cover_url": null,
       "price": 90, "currency": "ILS", "duration_days": 30, "is_published": false, "join_code": "CHE000", "subject_id": null,
       "announcement_sent_at": null},
      {"id": "c4", "title": "Geometry", "description": "Shapes", "grade": "9", "teacher_id": "t1", "cover_url": null,
       "price": null, "currency": "ILS", "duration_days": 30, "is_published": true, "join_code": "GEO777", "subject_id": "sub1",
       "announcement_sent_at": null}
    ]},
  "enrollments": {
    "foreign_keys": [{"column": "course_id", "references": "courses.id"}],
    "rows": [
      {"id": "e1", "course_id": "c1", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
       "fee": 100, "paid": 0, "notes": null, "created_at": "2025-01-01T10:00:00+00:00"},
      {"id": "e2", "course_id": "c2", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
       "fee": 0, "paid": 0, "notes": null, "created_at": "2025-02-01T10:00:00+00:00"},
      {"id": "e3", "course_id": "c3", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
       "fee": 90, "paid": 0, "notes": null, "created_at": "2025-03-01T10:00:00+00:00"}
    ]},
  "course_withdrawal_requests": {"rows": [
    {"id": "w1", "enrollment_id": "e1", "student_id": "u-stu", "status": "rejected", "created_at": "2025-05-01T10:00:00+00:00"},
    {"id": "w2", "enrollment_id": "e1", "student_id": "u-stu", "status": "pending", "created_at": "2025-06-01T10:00:00+00:00"},
    {"id": "w3", "enrollment_id": "e2", "student_id": "u-stu", "status": "rejected", "created_at": "2025-04-01T10:00:00+00:00"}
  ]},
  "notifications": {"rows": [
    {"id": "n1", "user_id": "u-stu", "is_read": false, "title": "a"},
    {"id": "n2", "user_id": "u-stu", "is_read": false, "title": "b"},
    {"id": "n3", "user_id": "u-stu", "is_read": true, "title": "c"},
    {"id": "n4", "user_id": "u-other", "is_read": false, "title": "d"}
  ]}
}})json");
  // Announced 6 days 23 hours before now (new) and exactly 7 days before (no longer new).
  seed["tables"]["courses"]["rows"][3]["announcement_sent_at"] = ago(6 * 86400 + 23 * 3600);
  // Rows are addressed by position, so reordering the courses above would move these times to
  // other courses: index 3 is c4 and index 0 is c1. With now at 2026-01-10 12:00 UTC, c4 gets
  // 2026-01-03 13:00 and c1 gets 2026-01-03 12:00, one hour apart on either side of the limit.
  seed["tables"]["courses"]["rows"][0]["announcement_sent_at"] = ago(7 * 86400);
  return seed;
}

// The root view with the real router over a local backend seeded for the student home.
struct HomeFixture : shell::ShellFixture {
  // Shared with the installed launcher, so tests can read what was launched and set its answer or
  // failure; reseed() puts these back.
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  // Installed by address, which is why the destructor must uninstall it before this member is
  // destroyed.
  tx::ManualClock clock{testNow()};
  // Parameters of each withdrawal submission, in the order received, since the last reseed().
  QList<tx::Json> withdrawalCalls;
  // Kept so that a test can close the box store and initialize it again on the same folder.
  QString boxFolder;

  explicit HomeFixture(const QString& scratch) {
    boxFolder = testing::scratchDir(scratch);
    tx::BoxStore::initialize(boxFolder);
    tx::UrlLauncher::install(launcher);
    tx::Clock::install(&clock);
    backend().registerRpcResult(QStringLiteral("student_can_access_portal"), true);
    backend().registerRpcResult(QStringLiteral("student_presence_heartbeat"), tx::Json());
    // Records the call and also inserts a pending row, so a reload after a submission finds the
    // request in the table. The handler captures this and therefore relies on the fixture
    // outliving the calls.
    backend().registerRpc(QStringLiteral("submit_course_withdrawal_request"), [this](const tx::Json& params, const lb::Caller& caller) {
      withdrawalCalls << params;
      tx::Json row = {{"id", "w-new"},
                      {"enrollment_id", params.value("p_enrollment_id", "")},
                      {"student_id", tx::toStd(caller.userId)},
                      {"status", "pending"},
                      {"created_at", "2026-01-10T12:00:00+00:00"}};
      backend().db().insert(QStringLiteral("course_withdrawal_requests"), row);
      return lb::Reply::json(200, tx::Json());
    });
    setOnline(true);
    // The window is far taller than a usual screen, which gives the long dashboard room to lay out
    // its sections.
    app->resize(1280, 3000);
  }
  // The destructor body runs before the members and the base fixture are destroyed, so neither
  // global keeps pointing into this object during that teardown.
  ~HomeFixture() {
    tx::UrlLauncher::install(nullptr);
    tx::Clock::install(nullptr);
  }

  // Fresh tables and the student's account (signed out).
  void reseed(const tx::Json& seed = baseSeed()) {
    // Signing out comes first, while the tables that belong to the session still exist.
    if (auth().currentSession()) testing::await(auth().signOut());
    backend().db().dropAll();
    backend().loadSeed(seed);
    // reseed() runs many times on one backend, so the account is created just when no user has
    // this e-mail.
    if (backend().auth().userByEmail(kEmail).is_null())
      backend().auth().createUser(kEmail, QStringLiteral("secret-pass"), tx::Json::object(), tx::Json::object(), kStudent);
    withdrawalCalls.clear();
    tx::SnackBar::clearHistory();
    launcher->launched.clear();
    // The launcher outlives a single test, so an answer or failure set by one test would otherwise
    // reach the next.
    launcher->answer = true;
    launcher->fail = false;
  }

  // Signs the student in and opens "/student"; waits for the dashboard load to end.
  StudentDashboardPage* openHome() {
    // An existing session is kept, so a test may call openHome() repeatedly without signing in
    // again.
    if (!auth().currentSession()) testing::await(auth().signInWithPassword(kEmail, QStringLiteral("secret-pass")));
    // A page without reads first, so that nothing of an earlier home is counted.
    if (!go(QStringLiteral("/unauthorized"))) return nullptr;
    // Gives requests already under way time to reach the log before it is cleared.
    QTest::qWait(60);
    backend().clearRequests();
    if (!go(QStringLiteral("/student"))) return nullptr;
    // The cast yields null when the router ended on a different page, for example after a
    // redirect, and the caller then gets null instead of a wrong page.
    auto* page = qobject_cast<StudentDashboardPage*>(this->page());
    if (!page) return nullptr;
    return waitLoaded(page) ? page : nullptr;
  }
  // Navigates and waits for the router to settle.
  static bool go(const QString& location) {
    // The spy has to exist before go() is called, or a navigation that finishes at once would be
    // missed.
    QSignalSpy spy(&appRouter(), &tx::Router::navigationFinished);
    appRouter().go(location);
    return QTest::qWaitFor([&] { return shell::settled(spy); }, 10000);
  }
  // A load has ended when the error is shown, or when the content is shown and the available
  // courses have stopped loading. Visible content alone is not enough, because that section has
  // its own loading state. The page must already contain the three named widgets.
  static bool settledPage(StudentDashboardPage* page) {
    auto* content = page->findChild<QWidget*>(QStringLiteral("dashboardContent"));
    auto* error = page->findChild<QWidget*>(QStringLiteral("dashboardError"));
    auto* loading = page->findChild<QWidget*>(QStringLiteral("availableCoursesLoading"));
    return (error->isVisible()) || (content->isVisible() && !loading->isVisible());
  }
  static bool waitLoaded(StudentDashboardPage* page) {
    return QTest::qWaitFor([page] { return settledPage(page); }, 10000);
  }

  // Searches the page the router shows now, so a pointer obtained earlier may belong to a page
  // that has since been replaced.
  template <typename T = QWidget>
  T* in(const QString& name) const {
    return page() ? page()->findChild<T*>(name) : nullptr;
  }
  // A missing label gives a text with its name in it, so a failed comparison tells which widget
  // was absent instead of crashing.
  QString text(const QString& name) const {
    auto* label = in<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
  }
  QWidget* myCard(const QString& enrollmentId) const { return in(QStringLiteral("myCourseCard_") + enrollmentId); }
  QWidget* availableCard(const QString& courseId) const { return in(QStringLiteral("availableCourseCard_") + courseId); }
  // Accepts a null parent and passes the null on, so a lookup inside a card that does not exist
  // simply finds nothing.
  template <typename T = QWidget>
  static T* child(QWidget* parent, const QString& name) {
    return parent ? parent->findChild<T*>(name) : nullptr;
  }
  // Tries a label first and then a button, since names such as withdrawButton belong to buttons.
  // The result is empty when neither exists, so an empty expectation also matches a missing
  // widget.
  static QString childText(QWidget* parent, const QString& name) {
    if (auto* label = child<QLabel>(parent, name)) return label->text();
    if (auto* button = child<QAbstractButton>(parent, name)) return button->text();
    return {};
  }
  // Counts by path prefix since the log was last cleared; with no method given the filter is left
  // empty.
  int requestsTo(const QString& prefix, const QString& method = {}) const {
    return int(fx.backend.requestsTo(prefix, method).size());
  }
  // Empty when nothing has been shown since reseed() cleared the history.
  QString lastSnack() const {
    const auto& history = tx::SnackBar::history();
    return history.isEmpty() ? QString() : history.last();
  }
};

}  // namespace home
