#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"
#include "app/core/widgets/busy_keys.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

class NotificationRepository;
class TeacherHomeRepository;
class TeacherCoursesRepository;
class TeacherRepository;
class EnrollmentRepository;
class FeesRepository;

// Everything the teacher home knows, and the loads and requests that change it. Each change is
// told by the signal of the part it concerns, so a view redraws only what changed; navigation,
// dialogs and floating messages belong to the page.
class TeacherDashboardState : public QObject {
  Q_OBJECT
 public:
  // The loads are tied to the page: they stop touching anything once it is gone.
  TeacherDashboardState(AppServices& services, QWidget* page);
  ~TeacherDashboardState() override;

  // What the home does when it opens: the main load, the name, both unread counts and the live
  // support feed, none waiting for another.
  void open();

  // ---- the state
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }
  const tx::JsonList& courses() const { return courses_; }
  const teacherhome::StudentStatistics& statistics() const { return statistics_; }
  int pendingRequestsCount() const { return pendingRequestsCount_; }
  bool canManageCourseChat() const { return canManageCourseChat_; }
  bool canManageNotes() const { return canManageNotes_; }
  bool canUsePrivateMessaging() const { return canUsePrivateMessaging_; }
  // Per course id: true open, false locked, none when the settings could not be read.
  const QHash<QString, std::optional<bool>>& courseChatEnabled() const { return courseChatEnabled_; }
  std::optional<bool> chatEnabled(const QString& courseId) const { return courseChatEnabled_.value(courseId); }
  bool isTogglingChat(const QString& courseId) const;
  // The welcome card's name and e-mail.
  QString teacherName() const;
  QString teacherEmail() const;
  bool isStorageLoading() const { return isStorageLoading_; }
  const std::optional<tx::Json>& storageSummary() const { return storageSummary_; }
  int unreadNotificationsCount() const { return unreadNotificationsCount_; }
  int unreadSupportMessagesCount() const { return unreadSupportMessagesCount_; }
  QString supportChannelName() const;
  // Main loads ended so far (shown or failed), and side loads (permissions with chat states,
  // storage, counts); tests wait on them.
  int dashboardLoadsFinished() const { return dashboardLoadsFinished_; }
  int sideLoadsFinished() const { return sideLoadsFinished_; }
  // The home's course content repository, handed to the content pages it opens.
  const std::shared_ptr<TeacherRepository>& teacherRepository() const { return teacherRepository_; }

  // ---- actions
  // The main load with the storage beside it, then permissions and chat states. Completes after
  // them, or after a failure; a load started while one runs takes its place.
  QCoro::Task<> loadDashboard();
  void reload();
  void loadChatStates();
  void recountNotifications();
  void recountSupport();
  // The courses whose chat is being opened or locked: the page's toggle holds a course here while
  // it runs, and the course's chat state is told changed as it starts and ends.
  BusyKeys* chatToggles() const { return togglingChat_; }
  // A toggle went through: the course's chat is now open (or locked).
  void noteChatEnabled(const QString& courseId, bool open);

 signals:
  // The body's state: loading, failed or shown.
  void bodyChanged();
  void figuresChanged();
  void coursesChanged();
  void permissionsChanged();
  // The chat state of one course (busy or its value), or of all when the id is empty.
  void chatStateChanged(const QString& courseId);
  void welcomeChanged();
  void storageChanged();
  void notificationsCountChanged();
  void supportCountChanged();
  void dashboardLoadFinished();
  // A floating message for the page to show; an invalid ground means the theme's.
  void notice(const QString& text, const QColor& ground);

 private:
  struct MainAnswer {
    tx::JsonList courses;
    int pendingRequests = 0;
    teacherhome::StudentStatistics statistics;
  };
  struct AccessAnswer {
    bool chat = false, notes = false, privateMessaging = false;
    std::optional<QHash<QString, std::optional<bool>>> chatStates;  // none when they could not be read
  };
  static QCoro::Task<MainAnswer> fetchMain(std::shared_ptr<TeacherCoursesRepository> repository,
                                           std::shared_ptr<EnrollmentRepository> enrollments,
                                           std::shared_ptr<FeesRepository> feesRepository);
  static QCoro::Task<AccessAnswer> fetchAccess(std::shared_ptr<TeacherHomeRepository> repository,
                                               QStringList courseIds);
  static QCoro::Task<std::optional<QHash<QString, std::optional<bool>>>> fetchChatStates(
      std::shared_ptr<TeacherHomeRepository> repository, QStringList courseIds);

  void startMainLoad();
  void startStorageLoad();
  void loadTeacherName();
  void subscribeToSupportMessages();
  void followUnreadNotifications();
  void applyChatStates(const std::optional<QHash<QString, std::optional<bool>>>& states, const QStringList& ids);
  QStringList courseIds() const;
  void noteSideLoad();
  // One of the unread counts: the answer goes into `count` and `changed` tells of it; a failure is
  // only logged. Either way the side load is noted.
  void loadCount(PageLoad* load, QCoro::Task<int> task, int& count, void (TeacherDashboardState::*changed)(),
                 QString failureLead);
  void finishMainLoad();

  std::shared_ptr<TeacherRepository> teacherRepository_;
  std::shared_ptr<TeacherCoursesRepository> coursesRepository_;
  std::shared_ptr<EnrollmentRepository> enrollmentRepository_;
  std::shared_ptr<FeesRepository> feesRepository_;
  std::shared_ptr<NotificationRepository> notificationRepository_;
  std::shared_ptr<TeacherHomeRepository> homeRepository_;

  bool isLoading_ = true;
  std::optional<QString> error_;
  tx::JsonList courses_;
  bool coursesKnown_ = false;  // a main load has answered
  int pendingRequestsCount_ = 0;
  teacherhome::StudentStatistics statistics_;
  bool canManageCourseChat_ = false;
  bool canManageNotes_ = false;
  bool canUsePrivateMessaging_ = false;
  QHash<QString, std::optional<bool>> courseChatEnabled_;
  // The courses whose chat is being opened or locked.
  BusyKeys* togglingChat_ = new BusyKeys(this);
  std::optional<QString> teacherDisplayName_;
  std::optional<tx::Json> storageSummary_;
  bool isStorageLoading_ = true;
  int unreadNotificationsCount_ = 0;
  int unreadSupportMessagesCount_ = 0;
  QPointer<ChannelSubscription> supportFeed_;
  QPointer<ChannelSubscription> notificationsFeed_;
  int dashboardLoadsFinished_ = 0;
  int sideLoadsFinished_ = 0;

  PageLoad* mainLoad_;
  PageLoad* accessLoad_;
  PageLoad* chatLoad_;
  PageLoad* storageLoad_;
  PageLoad* nameLoad_;
  PageLoad* notificationsLoad_;
  PageLoad* supportLoad_;
  // Those who wait for the main load under way and the access load after it.
  std::optional<tx::Completer<void>> mainWaiters_;
  tx::AliveToken alive_;
};
