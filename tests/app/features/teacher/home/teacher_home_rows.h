#pragma once

#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/core/widgets/card_grid.h"
#include "app/features/teacher/presentation/teacher_dashboard_page.h"
#include "app/main/app_routes.h"
#include "localbackend/realtime_service.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

// moc need not read the rows (its parser trips over the raw strings).
#ifndef Q_MOC_RUN
// The rows the teacher home's tests share and the steps every one of them takes.
namespace teacherhome_test {

using testing::PageHost;
using testing::Role;
using tx::Json;

inline const QString kTeacher = QStringLiteral("u-teacher");

// Courses c1 (titled, with subject, grade and description), c2 (no title, unpublished) and c3 of
// the teacher, c9 of another teacher. Students s1 (in c1 and c2), s2 (pending in c1), s3 (only
// cancelled), s4 (expired). s1 owes 100 in one month and overpaid 30 in another; s2's fee reads
// "1,250.50" as text; another teacher's fee is left out by the repository. Support tickets k and
// k1 are the teacher's, so their replies reach its badge.
inline Json baseRows() {
  return Json::parse(R"json({
  "subjects": [{"id": "sub1", "name": "Mathematics", "icon": null}],
  "support_tickets": [{"id": "k", "teacher_id": "u-teacher", "subject": "One"},
                      {"id": "k1", "teacher_id": "u-teacher", "subject": "Two"}],
  "profiles": [
    {"id": "t-other", "full_name": "Other", "role": "teacher", "status": "active"},
    {"id": "s1", "full_name": "Student One", "role": "student", "status": "active"},
    {"id": "s2", "full_name": "Student Two", "role": "student", "status": "active"},
    {"id": "s3", "full_name": "Student Three", "role": "student", "status": "active"},
    {"id": "s4", "full_name": "Student Four", "role": "student", "status": "active"}],
  "students": [{"id": "s1", "student_number": "1"}, {"id": "s2", "student_number": "2"},
               {"id": "s3", "student_number": "3"}, {"id": "s4", "student_number": "4"}],
  "courses": [
    {"id": "c1", "title": "Algebra", "description": "Equations", "grade": "10", "teacher_id": "u-teacher",
     "subject_id": "sub1", "is_published": true, "created_at": "2026-01-03T10:00:00+00:00"},
    {"id": "c2", "title": null, "description": null, "grade": null, "teacher_id": "u-teacher",
     "subject_id": null, "is_published": false, "created_at": "2026-01-02T10:00:00+00:00"},
    {"id": "c3", "title": "Physics", "description": "", "grade": "", "teacher_id": "u-teacher",
     "subject_id": null, "is_published": true, "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "c9", "title": "Other's", "teacher_id": "t-other", "is_published": true}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active", "fee": 100, "created_at": "2026-01-05T10:00:00+00:00"},
    {"id": "e2", "course_id": "c2", "student_id": "s1", "status": "active", "fee": 100, "created_at": "2026-01-05T11:00:00+00:00"},
    {"id": "e3", "course_id": "c1", "student_id": "s2", "status": "pending", "fee": 0, "created_at": "2026-01-05T12:00:00+00:00"},
    {"id": "e4", "course_id": "c3", "student_id": "s3", "status": "cancelled", "fee": 0, "created_at": "2026-01-05T13:00:00+00:00"},
    {"id": "e5", "course_id": "c3", "student_id": "s4", "status": "expired", "fee": 0, "created_at": "2026-01-05T14:00:00+00:00"},
    {"id": "e9", "course_id": "c9", "student_id": "s2", "status": "active", "fee": 0, "created_at": "2026-01-05T15:00:00+00:00"}],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "e1", "fee_month": "2026-01-01", "amount": 100, "paid": 0},
    {"id": "f2", "enrollment_id": "e2", "fee_month": "2026-02-01", "amount": 100, "paid": 130},
    {"id": "f3", "enrollment_id": "e3", "fee_month": "2026-01-01", "amount": "1,250.50", "paid": "0"},
    {"id": "f9", "enrollment_id": "e9", "fee_month": "2026-01-01", "amount": 999, "paid": 0}]
  })json");
}

// All three permission flags on.
inline Json allowedRows() {
  return Json::parse(R"json({"teacher_permissions": [{"teacher_id": "u-teacher", "can_manage_course_chat": true,
    "can_manage_notes": true, "can_use_private_messaging": true}]})json");
}

inline Json storageSummary(double used, double quota) { return Json{{"used_bytes", used}, {"quota_bytes", quota}}; }

// The host's pages get the app's routes; the storage procedure answers 3 of 8 MB.
inline void prepare(PageHost& host) {
  host.backend.registerRpcResult(QStringLiteral("teacher_get_my_storage_summary"), storageSummary(3145728, 8388608));
  installAppRoutes(appRoutes(host.services), host.services);
  appRouter().setNavigator(&host.navigator);
  host.makeProcessWide();
}

// Before each test: no page, nobody signed in, the shared schema without rows, nothing recorded.
inline void fresh(PageHost& host) {
  tx::setTimeScale(1.0);
  host.show(new QWidget);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.navigator.resize(1280, 800);
  if (host.client->auth().currentSession()) testing::await(host.client->auth().signOut());
  host.backend.setInterceptor({});
  host.backend.db().dropAll();
  host.backend.loadSeed(testing::sharedSeed());
  host.backend.registerRpcResult(QStringLiteral("teacher_get_my_storage_summary"), storageSummary(3145728, 8388608));
  host.backend.clearRequests();
  tx::SnackBar::clearHistory();
  host.launcher->launched.clear();
  host.launcher->answer = true;
  host.launcher->fail = false;
}

inline void signIn(PageHost& host, const Json& rows = baseRows()) {
  host.addRows(rows);
  host.signInAs(Role::Teacher, kTeacher);
  host.backend.clearRequests();
}

// The first main load and the side loads that follow it are in.
inline bool settled(TeacherDashboardPage* page) {
  return QTest::qWaitFor(
      [page] {
        return page->state().overview().loadsFinished() > 0 && !page->state().overview().isLoading() &&
               !page->state().storage().isLoading() && page->state().sideLoadsFinished() >= 4;
      },
      10000);
}

inline TeacherDashboardPage* openHome(PageHost& host) {
  auto* page = new TeacherDashboardPage(host.app());
  host.show(page);
  return settled(page) ? page : nullptr;
}

template <typename T = QWidget>
T* child(QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// The card of a course, built (scrolled to) first.
inline QWidget* courseCard(TeacherDashboardPage* page, const QString& courseId) {
  auto* grid = child<CardGrid>(page, QStringLiteral("courseGrid"));
  for (int i = 0; i < page->state().overview().courses().size(); ++i)
    if (page->state().overview().courses()[i].id() == courseId) return grid->revealCard(i);
  return nullptr;
}

// The card of a course as built now, without scrolling to it.
inline QWidget* builtCourseCard(TeacherDashboardPage* page, const QString& courseId) {
  auto* grid = child<CardGrid>(page, QStringLiteral("courseGrid"));
  for (int i = 0; i < page->state().overview().courses().size(); ++i)
    if (page->state().overview().courses()[i].id() == courseId) return grid->cardAt(i);
  return nullptr;
}

using testing::openDialog;

// The widget as it stands (no resize), with an optional sheet drawn over it where it stands, saved
// under <build>/screenshots.
inline bool shot(QWidget* widget, const QString& name, QWidget* over = nullptr) {
  const QString dir =
      qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  QPixmap picture = widget->grab();
  if (over) {
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 80));
    const QPoint at = widget->mapFromGlobal(over->pos());
    painter.drawPixmap(at, over->grab());
  }
  return picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QString labelText(QWidget* root, const QString& name) { return testing::textIn(root, name); }

}  // namespace teacherhome_test
#endif
