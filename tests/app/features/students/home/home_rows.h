#pragma once

#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/main/app_routes.h"
#include "app/core/widgets/card_grid.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "platform/store/box_store.h"
#include "tests/support/page_host.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

// The rows the student home's tests share and the few steps every one of them takes.
namespace home {

using testing::lastSnack;
using testing::PageHost;
using testing::Role;
using tx::Json;

inline const QString kStudent = QStringLiteral("u-stu");

// The week the tests live in; the NEW mark counts from here.
inline QDateTime testNow() { return QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC); }
inline std::string ago(qint64 seconds) { return tx::toStd(testNow().addSecs(-seconds).toString(Qt::ISODate)); }

// The student's record; teachers t1 (named), t3 (blank name) and t2 (no public profile);
// published courses c1, c2, c4 and the unpublished c3; the student is active in c1, c2 and c3; e1
// has a rejected and then a pending withdrawal request; two unread notifications of the student.
inline Json baseRows() {
  Json rows = Json::parse(R"json({
  "students": [{"id": "u-stu", "student_number": "S-100", "grade": "11", "school_name": " "}],
  "subjects": [{"id": "sub1", "name": "Mathematics", "icon": null}],
  "teacher_public_profiles": [
    {"id": "t1", "full_name": "  Ahmed Saleh ", "governorate": "Nablus", "city": " Jenin ", "address": null, "specialization": "Algebra"},
    {"id": "t3", "full_name": "   ", "governorate": null, "city": null, "address": null, "specialization": null}
  ],
  "courses": [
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
  ],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2025-01-01T10:00:00+00:00"},
    {"id": "e2", "course_id": "c2", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
     "fee": 0, "paid": 0, "notes": null, "created_at": "2025-02-01T10:00:00+00:00"},
    {"id": "e3", "course_id": "c3", "student_id": "u-stu", "status": "active", "start_date": null, "end_date": null,
     "fee": 90, "paid": 0, "notes": null, "created_at": "2025-03-01T10:00:00+00:00"}
  ],
  "course_withdrawal_requests": [
    {"id": "w1", "enrollment_id": "e1", "student_id": "u-stu", "status": "rejected", "created_at": "2025-05-01T10:00:00+00:00"},
    {"id": "w2", "enrollment_id": "e1", "student_id": "u-stu", "status": "pending", "created_at": "2025-06-01T10:00:00+00:00"},
    {"id": "w3", "enrollment_id": "e2", "student_id": "u-stu", "status": "rejected", "created_at": "2025-04-01T10:00:00+00:00"}
  ],
  "notifications": [
    {"id": "n1", "user_id": "u-stu", "is_read": false, "title": "a"},
    {"id": "n2", "user_id": "u-stu", "is_read": false, "title": "b"},
    {"id": "n3", "user_id": "u-stu", "is_read": true, "title": "c"},
    {"id": "n4", "user_id": "u-other", "is_read": false, "title": "d"}
  ]})json");
  // Announced 6 days 23 hours before now (new) and exactly 7 days before (no longer new).
  rows["courses"][3]["announcement_sent_at"] = ago(6 * 86400 + 23 * 3600);
  rows["courses"][0]["announcement_sent_at"] = ago(7 * 86400);
  return rows;
}

// The folder of the local store the home keeps its fold in.
inline const QString& settingsFolder() {
  // One per test program: they run side by side.
  static const QString folder = testing::scratchDir(QCoreApplication::applicationName() + QStringLiteral("_settings"));
  return folder;
}
// The store, open and empty.
inline void freshSettings() {
  if (!tx::BoxStore::isInitialized()) tx::BoxStore::initialize(settingsFolder());
  tx::BoxStore::open(StudentHomeCatalogue::settingsBoxName).clear();
}

// The host's pages get the test's clock; the backend answers the home's heartbeat. One host serves
// a whole test program: a home's load still under way when its test ends keeps talking to the
// same client, which must not go before it.
inline void prepare(PageHost& host, tx::ManualClock& clock) {
  host.services = std::make_shared<AppServices>(*host.client, NetworkStatusService::instance(), host.launcher, &clock);
  host.backend.registerRpcResult(QStringLiteral("student_presence_heartbeat"), Json());
  // The course and the schedule open by path, through the client's own route table and guard.
  installAppRoutes(appRoutes(host.services), host.services);
  appRouter().setNavigator(&host.navigator);
}

// Before each test: no page, nobody signed in, the shared schema without rows, nothing recorded.
inline void fresh(PageHost& host) {
  tx::setTimeScale(1.0);
  host.show(new QWidget);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.navigator.resize(1280, 800);
  if (host.client->auth().currentSession()) testing::await(host.client->auth().signOut());
  host.backend.db().dropAll();
  host.backend.loadSeed(testing::sharedSeed());
  host.backend.clearRequests();
  tx::SnackBar::clearHistory();
  host.launcher->launched.clear();
  host.launcher->answer = true;
  host.launcher->fail = false;
  freshSettings();
}

// The pages the home opens are tested on their own; over the home they only need a client to talk
// to, which some of them still find as the process-wide one.
inline void letOpenedPagesLoad(PageHost& host) { host.makeProcessWide(); }

// The student signed in with the home's rows (or others), named "  Sara Khaled ".
inline void signIn(PageHost& host, const Json& rows = baseRows()) {
  host.addRows(rows);
  host.signInAs(Role::Student, kStudent);
  host.backend.db().update(
      QStringLiteral("profiles"), [](const Json& row) { return tx::textOf(row, "id") == kStudent; },
      Json{{"full_name", "  Sara Khaled "}});
  host.backend.clearRequests();
}

// Shown: the error view, or the content once the available courses are in as well.
inline bool settled(QWidget* page) {
  auto* content = page->findChild<QWidget*>(QStringLiteral("dashboardContent"));
  auto* error = page->findChild<QWidget*>(QStringLiteral("dashboardError"));
  auto* loading = page->findChild<QWidget*>(QStringLiteral("availableCoursesLoading"));
  return error->isVisible() || (content->isVisible() && !loading->isVisible());
}
inline bool waitHomeSettled(QWidget* page) {
  return QTest::qWaitFor([page] { return settled(page); }, 10000);
}

// A new home on the host's navigator, loaded.
inline StudentDashboardPage* openHome(PageHost& host) {
  auto* page = new StudentDashboardPage(host.app());
  host.show(page);
  return waitHomeSettled(page) ? page : nullptr;
}

template <typename T = QWidget>
T* child(QWidget* parent, const QString& name) {
  return parent ? parent->findChild<T*>(name) : nullptr;
}
inline QString childText(QWidget* parent, const QString& name) {
  if (auto* label = child<QLabel>(parent, name)) return label->text();
  if (auto* button = child<QAbstractButton>(parent, name)) return button->text();
  return {};
}
inline QString text(PageHost& host, const QString& name) {
  auto* label = host.find<QLabel>(name);
  return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}
inline QWidget* myCard(PageHost& host, const QString& enrollmentId) {
  return host.find(QStringLiteral("myCourseCard_") + enrollmentId);
}
inline QWidget* availableCard(PageHost& host, const QString& courseId) {
  return host.find(QStringLiteral("availableCourseCard_") + courseId);
}
// A tile of the portal grid at the end of the body, scrolled into view (the grid builds only the
// tiles near the view).
inline QWidget* portalTile(PageHost& host, const QString& key) {
  auto* scroll = host.find<QScrollArea>(QStringLiteral("dashboardScroll"));
  if (!scroll) return nullptr;
  scroll->ensureWidgetVisible(host.find(QStringLiteral("portalCard")), 0, 0);
  const QString name = QStringLiteral("portalTile_") + key;
  // None in time: the caller's check of the tile fails.
  (void)QTest::qWaitFor([&] { return host.find(name) != nullptr; }, 2000);
  return host.find(name);
}

// "<decoded query>" of every read of a table, in order.
inline QStringList tableReads(const lb::LocalBackend& backend, const QString& table) {
  QStringList out;
  const QString path = QStringLiteral("/rest/v1/") + table;
  for (const auto& r : backend.requestsTo(path, QStringLiteral("GET"))) {
    if (r.path != path) continue;
    QStringList query;
    for (const auto& [name, value] : r.query) query << name + QLatin1Char('=') + value;
    out << query.join(QLatin1Char('&'));
  }
  return out;
}

}  // namespace home
