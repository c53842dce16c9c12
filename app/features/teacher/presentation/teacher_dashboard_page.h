#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/presentation/teacher_dashboard_sections.h"
#include "app/features/teacher/presentation/teacher_dashboard_state.h"
#include "platform/async/async.h"

#include <QUrl>
#include <QWidget>

// "/teacher": the teacher's home and the hub of every teacher tool. It shows the teacher's
// courses with their student and fee figures, the permissions, the chat state of each course, the
// storage used, and the unread notifications and support replies (these live, over a realtime
// channel); it opens every teaching page and hands its one teacher repository to the private ones.
// Its state lives in TeacherDashboardState; the page stacks the section views over it and handles
// what leads away from the home: pages, dialogs and messages.
class TeacherDashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherDashboardPage() override;

  // The product's web page for managing protected videos.
  static QUrl kyrManagementUrl();

  TeacherDashboardState& state() const { return *state_; }

 private:
  void buildView();
  void showBody();

  // ---- what leads away from the home
  void go(teacherhome::Destination where);
  void openCourse(teacherhome::CourseAction action, const CourseRow& course);
  void requestChatToggle(const QString& courseId, const QString& courseTitle);
  QCoro::Task<> toggleCourseChat(QString courseId, QString courseTitle);
  QCoro::Task<> signOut();
  QCoro::Task<> runKyrManagement();
  QCoro::Task<> openMoreFunctions();
  QCoro::Task<> showStorageDetails();

  // What runs when a pushed page closes.
  enum class OnReturn { Nothing, Reload, RecountNotifications, RecountSupport };
  void push(QWidget* page, OnReturn onReturn);
  QCoro::Task<> pushAndWait(QWidget* page, OnReturn onReturn);
  QCoro::Task<> pushPath(QString location);
  void snack(const QString& text, const QColor& ground = QColor());

  AppServices& services_;
  TeacherDashboardState* state_;
  PageBody* body_ = nullptr;
  tx::AliveToken alive_;
};
