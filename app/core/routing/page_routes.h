#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class AppServices;
class QWidget;

// The pages one feature opens in another, each named by a route whose fields are the page's
// arguments. A feature builds the route and lays the page it gets over its own; only the
// composition root knows which class answers a route, so a page's constructor can change without
// its openers changing with it. A coroutine makes the page in a statement of its own and awaits
// its push in the next: GCC 12 destroys a braced temporary of a co_await expression twice.
namespace routes {

// Student side.
struct StudentNotifications {};
struct StudentQrAttendance {};
struct StudentExamList {
  QString courseId{};
  QString courseTitle{};
};
struct StudentExamDetails {
  QString examId{};
  QString courseTitle{};
};
struct CourseShares {
  QString courseId{};
  QString courseTitle{};
};

// Either side.
struct CourseChat {
  QString courseId{};
  QString courseTitle{};
};
// Without a course: the conversations of every course of the signed-in user.
struct PrivateMessaging {
  std::optional<QString> courseId{};
  std::optional<QString> courseTitle{};
  bool asStudent = false;
};
struct VideoPlayer {
  QString materialId{};
  QString title{};
};
struct NotesBoard {};

// Teacher side.
struct ExamList {
  QString courseId{};
  QString courseTitle{};
};
struct QuestionBank {
  QString courseId{};
  QString courseTitle{};
};
struct SendNotifications {
  bool allStudents = false;
};
struct TeacherNotifications {};
struct StudentPresence {};
struct AttendanceManagement {};
struct WithdrawalRequests {};
struct PostsReview {};
struct Sections {};
struct Financial {};
struct VideoLibrary {};
struct Reports {};
struct TeacherSupport {};
// A screen of a teacher page, shown only while the teacher tools are open: made by `makeScreen`
// under the parent it is given, once, when the gate is made; the returned widget owns it.
struct TeacherToolsGate {
  std::function<QWidget*(QWidget* parent)> makeScreen{};
};

// Administrator side.
struct AdminSupport {};

}  // namespace routes

// The table from a route type to what builds its page.
class PageRoutes {
 public:
  // A page is made under the parent it will be shown in (see tx::Route::build).
  template <typename Route>
  using Build = std::function<QWidget*(AppServices&, const Route&, QWidget* parent)>;

  template <typename Route>
  void define(Build<Route> build) {
    builders_[std::type_index(typeid(Route))] = std::make_shared<Build<Route>>(std::move(build));
  }

  template <typename Route>
  bool defines() const {
    return builders_.count(std::type_index(typeid(Route))) != 0;
  }

  // Never null: a route nobody defined gets a page that says so, rather than a crash in the
  // navigator that was asked to show it.
  template <typename Route>
  QWidget* build(AppServices& services, const Route& route, QWidget* parent = nullptr) const {
    const auto it = builders_.find(std::type_index(typeid(Route)));
    if (it == builders_.end()) return missing(typeid(Route).name(), parent);
    return (*static_cast<const Build<Route>*>(it->second.get()))(services, route, parent);
  }

 private:
  static QWidget* missing(const char* routeType, QWidget* parent);

  std::unordered_map<std::type_index, std::shared_ptr<void>> builders_;
};

// The app's table, filled by the composition root when the application object is made; the
// services object hands it out unless a test gives one of its own.
PageRoutes& appPages();
