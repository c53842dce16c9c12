#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/course_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/data/teacher_home_figures.h"
#include "platform/async/async.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class BusyKeys;
class EnrollmentRepository;
class FeesRepository;
class NotificationRepository;
class TeacherCoursesRepository;
class TeacherHomeRepository;

// The parts of what the teacher home knows, each with the loads that change it and the signals
// that tell of a change, so that a view redraws only what changed. TeacherDashboardState holds
// them and runs them in the order the home opens them.

// The overview: the courses, the students' figures and the count of join requests waiting, read
// together by the home's main load, with whether that load runs and how the last one failed.
class TeacherHomeOverview : public QObject {
  Q_OBJECT
 public:
  TeacherHomeOverview(AppServices& services, QWidget* page, QObject* parent);

  bool isLoading() const { return isLoading_; }
  bool isBusy() const;
  const std::optional<QString>& error() const { return error_; }
  const HeldRows<CourseRow>& courses() const { return courses_; }
  // The ids of the courses shown, without the empty ones.
  QStringList courseIds() const;
  const teacherhome::StudentStatistics& statistics() const { return statistics_; }
  int pendingRequestsCount() const { return pendingRequestsCount_; }
  // Main loads ended so far (shown or failed).
  int loadsFinished() const { return loadsFinished_; }

  // A load started while one runs takes its place. `ended` runs after a load that answered (true)
  // or failed (false).
  void start(std::function<void(bool answered)> ended);

 signals:
  // The body's state: loading, failed or shown.
  void bodyChanged();
  void figuresChanged();
  void coursesChanged();
  void loadFinished();

 private:
  struct Answer {
    HeldRows<CourseRow> courses;
    int pendingRequests = 0;
    teacherhome::StudentStatistics statistics;
  };
  static QCoro::Task<Answer> fetch(std::shared_ptr<TeacherCoursesRepository> courses,
                                   std::shared_ptr<EnrollmentRepository> enrollments,
                                   std::shared_ptr<FeesRepository> fees);

  std::shared_ptr<TeacherCoursesRepository> coursesRepository_;
  std::shared_ptr<EnrollmentRepository> enrollmentRepository_;
  std::shared_ptr<FeesRepository> feesRepository_;
  bool isLoading_ = true;
  std::optional<QString> error_;
  HeldRows<CourseRow> courses_;
  bool coursesKnown_ = false;  // a main load has answered
  int pendingRequestsCount_ = 0;
  teacherhome::StudentStatistics statistics_;
  int loadsFinished_ = 0;
  PageLoad* load_;
};

// What the teacher may do (manage course chats, notes, private messages) and whether each
// course's chat is open, with the chats being opened or locked right now.
class TeacherHomeAccess : public QObject {
  Q_OBJECT
 public:
  using ChatStates = QHash<QString, std::optional<bool>>;
  TeacherHomeAccess(AppServices& services, QWidget* page, QObject* parent);

  bool canManageCourseChat() const { return canManageCourseChat_; }
  bool canManageNotes() const { return canManageNotes_; }
  bool canUsePrivateMessaging() const { return canUsePrivateMessaging_; }
  // Per course id: true open, false locked, none when the settings could not be read.
  const ChatStates& courseChatEnabled() const { return courseChatEnabled_; }
  std::optional<bool> chatEnabled(const QString& courseId) const { return courseChatEnabled_.value(courseId); }
  bool isTogglingChat(const QString& courseId) const;
  bool isBusy() const;
  // The courses whose chat is being opened or locked: the page's toggle holds a course here while
  // it runs, and the course's chat state is told changed as it starts and ends.
  BusyKeys* chatToggles() const { return togglingChat_; }

  // The permissions and the chat states of these courses; `ended` runs once they answered or
  // failed.
  void load(QStringList courseIds, std::function<void()> ended);
  // The chat states alone.
  void loadChatStates(QStringList courseIds);
  // A toggle went through: the course's chat is now open (or locked).
  void noteChatEnabled(const QString& courseId, bool open);

 signals:
  void permissionsChanged();
  // The chat state of one course (busy or its value), or of all when the id is empty.
  void chatStateChanged(const QString& courseId);
  void sideLoadFinished();

 private:
  struct Answer {
    bool chat = false, notes = false, privateMessaging = false;
    std::optional<ChatStates> chatStates;  // none when they could not be read
  };
  static QCoro::Task<Answer> fetch(std::shared_ptr<TeacherHomeRepository> repository, QStringList courseIds);
  static QCoro::Task<std::optional<ChatStates>> fetchChatStates(std::shared_ptr<TeacherHomeRepository> repository,
                                                                QStringList courseIds);
  void applyChatStates(const std::optional<ChatStates>& states, const QStringList& ids);

  std::shared_ptr<TeacherHomeRepository> repository_;
  bool canManageCourseChat_ = false;
  bool canManageNotes_ = false;
  bool canUsePrivateMessaging_ = false;
  ChatStates courseChatEnabled_;
  BusyKeys* togglingChat_;
  PageLoad* accessLoad_;
  PageLoad* chatLoad_;
};

// The teacher's storage: the quota and what is used, as last read.
class TeacherHomeStorage : public QObject {
  Q_OBJECT
 public:
  TeacherHomeStorage(AppServices& services, QWidget* page, QObject* parent);

  bool isLoading() const { return isLoading_; }
  // None until a summary was read.
  const std::optional<teacherhome::StorageFigures>& summary() const { return summary_; }
  void load();

 signals:
  void storageChanged();
  void sideLoadFinished();

 private:
  std::shared_ptr<TeacherHomeRepository> repository_;
  std::optional<teacherhome::StorageFigures> summary_;
  bool isLoading_ = true;
  PageLoad* load_;
};

// The welcome card's name and e-mail.
class TeacherHomeWelcome : public QObject {
  Q_OBJECT
 public:
  TeacherHomeWelcome(AppServices& services, QWidget* page, QObject* parent);

  QString teacherName() const;
  QString teacherEmail() const;
  void load();

 signals:
  void welcomeChanged();

 private:
  std::shared_ptr<TeacherHomeRepository> repository_;
  std::optional<QString> profileName_;
  PageLoad* load_;
};

// The unread counts of the bell and of the support button, kept up to date by their live feeds.
class TeacherHomeCounts : public QObject {
  Q_OBJECT
 public:
  TeacherHomeCounts(AppServices& services, QWidget* page, QObject* parent);

  int unreadNotificationsCount() const { return unreadNotificationsCount_; }
  int unreadSupportMessagesCount() const { return unreadSupportMessagesCount_; }
  QString supportChannelName() const;

  // Both counts and their feeds.
  void open();
  void recountNotifications();
  void recountSupport();

 signals:
  void notificationsCountChanged();
  void supportCountChanged();
  void sideLoadFinished();
  // A floating message for the page to show; an invalid ground means the theme's.
  void notice(const QString& text, const QColor& ground);

 private:
  // One of the counts: the answer goes into `count` and `changed` tells of it; a failure is only
  // logged. Either way the side load is noted.
  void loadCount(PageLoad* load, QCoro::Task<int> task, int& count, void (TeacherHomeCounts::*changed)(),
                 QString failureLead);

  std::shared_ptr<NotificationRepository> notificationRepository_;
  std::shared_ptr<TeacherHomeRepository> homeRepository_;
  int unreadNotificationsCount_ = 0;
  int unreadSupportMessagesCount_ = 0;
  QPointer<ChannelSubscription> supportFeed_;
  QPointer<ChannelSubscription> notificationsFeed_;
  PageLoad* notificationsLoad_;
  PageLoad* supportLoad_;
};
