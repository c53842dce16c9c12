#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/presentation/student_dashboard_sections.h"
#include "app/features/students/presentation/student_dashboard_state.h"
#include "app/features/students/presentation/student_home_rules.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QWidget>

class BusyIndicator;

// "/student": the student's home. It loads the student's record and courses, keeps the student's
// presence alive with a heartbeat, counts unread notifications, offers the published courses for
// joining, sends join and withdrawal requests, shares courses through the messaging service and
// leads to every other student page. Its state lives in StudentDashboardState; the page stacks the
// section views over it and handles what leads away from the home: pages, dialogs and messages.
class StudentDashboardPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr tx::milliseconds heartbeatPeriod = StudentHomePresence::heartbeatPeriod;
  static inline const QString settingsBoxName = StudentHomeCatalogue::settingsBoxName;
  static inline const QString expandedKey = StudentHomeCatalogue::expandedKey;

  explicit StudentDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~StudentDashboardPage() override;

  static QString shareHost() { return studenthome::shareHost(); }
  static QString shareMessage(const CourseRow& course) { return studenthome::shareMessage(course); }
  static QUrl shareLink(const QString& message) { return studenthome::shareLink(message); }
  static bool isNewCourse(const CourseRow& course, const QDateTime& nowUtc) {
    return studenthome::isNewCourse(course, nowUtc);
  }

 signals:
  // A dashboard load ended (shown, failed, or its available courses are in).
  void dashboardLoadFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildView();
  QWidget* buildLoadingView();
  QWidget* buildErrorView();
  void showBody();
  void applyMargins();
  void onApplicationStateChanged(Qt::ApplicationState state);
  void pullToRefresh();
  QCoro::Task<> refreshFromPull();

  // ---- what leads away from the home
  void openTile(HomePortal::Tile tile);
  void openCourse(const QString& courseId);
  QCoro::Task<> openCoursePortal(bool forExams);
  QCoro::Task<> requestCourseWithdrawal(Held<EnrollmentRow> enrollment);
  void showNotice(const QString& text, StudentHomeRequests::Notice kind);
  QCoro::Task<> openNotificationsPage();
  QCoro::Task<> openJoinCoursePage();
  QCoro::Task<> pushPage(QWidget* page, QString location = {});
  QCoro::Task<> pushPath(QString location);

  AppServices& services_;
  StudentDashboardState* state_;
  QMetaObject::Connection lifecycle_;
  tx::AliveToken alive_;
  bool pulling_ = false;
  int pullDistance_ = 0;
  // What had the focus in the content when a load covered it, to give it back afterwards.
  QPointer<QWidget> focusBeforeLoad_;

  QStackedWidget* stack_ = nullptr;
  QWidget* loadingView_ = nullptr;
  QWidget* errorView_ = nullptr;
  QLabel* errorText_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  BusyIndicator* pullIndicator_ = nullptr;
};
