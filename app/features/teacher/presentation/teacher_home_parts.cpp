#include "app/features/teacher/presentation/teacher_home_parts.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/notification_repository.h"
#include "app/core/data/teacher_courses_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/page_load.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/teacher_home_repository.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include <QWidget>

using namespace teacherhome;

namespace {

void logFailure(const QString& lead, const std::exception& e) {
  qCDebug(lcTeacherHome).noquote() << lead + AppErrorMessage::safeMessage(e);
}

}  // namespace

// ---- the overview ------------------------------------------------------------------------------

TeacherHomeOverview::TeacherHomeOverview(AppServices& services, QWidget* page, QObject* parent)
    : QObject(parent),
      coursesRepository_(services.get<TeacherCoursesRepository>()),
      enrollmentRepository_(services.get<EnrollmentRepository>()),
      feesRepository_(services.get<FeesRepository>()),
      load_(new PageLoad(page)) {}

bool TeacherHomeOverview::isBusy() const { return load_->isBusy(); }

QStringList TeacherHomeOverview::courseIds() const {
  QStringList ids;
  for (const CourseRow course : courses_) {
    const QString id = course.id();
    if (!id.isEmpty()) ids << id;
  }
  return ids;
}

QCoro::Task<TeacherHomeOverview::Answer> TeacherHomeOverview::fetch(
    std::shared_ptr<TeacherCoursesRepository> courses, std::shared_ptr<EnrollmentRepository> enrollments,
    std::shared_ptr<FeesRepository> fees) {
  auto [courseRows, requests, students, monthlyFees] =
      co_await tx::whenAll(courses->getMyCourseRows(), enrollments->getPendingEnrollmentRequests(),
                           enrollments->getMyStudents(), fees->getMyMonthlyFees());
  Answer answer;
  answer.statistics = calculateStudentStatistics(students, monthlyFees);
  answer.courses = std::move(courseRows);
  answer.pendingRequests = int(requests.size());
  co_return answer;
}

void TeacherHomeOverview::start(std::function<void(bool answered)> ended) {
  isLoading_ = true;
  error_.reset();
  emit bodyChanged();
  load_->start<Answer>(
      fetch(coursesRepository_, enrollmentRepository_, feesRepository_),
      [this, ended](Answer answer) {
        isLoading_ = false;
        pendingRequestsCount_ = answer.pendingRequests;
        statistics_ = answer.statistics;
        emit figuresChanged();
        if (!coursesKnown_ || courses_ != answer.courses) {
          coursesKnown_ = true;
          courses_ = std::move(answer.courses);
          emit coursesChanged();
        }
        emit bodyChanged();
        ++loadsFinished_;
        emit loadFinished();
        ended(true);
      },
      [this, ended](const std::exception& e) {
        // What an earlier load showed stays in the state; the body shows the failure.
        isLoading_ = false;
        error_ = AppErrorMessage::safeMessage(e);
        emit bodyChanged();
        ++loadsFinished_;
        emit loadFinished();
        ended(false);
      });
}

// ---- permissions and chat states ----------------------------------------------------------------

TeacherHomeAccess::TeacherHomeAccess(AppServices& services, QWidget* page, QObject* parent)
    : QObject(parent),
      repository_(services.get<TeacherHomeRepository>()),
      togglingChat_(new BusyKeys(this)),
      accessLoad_(new PageLoad(page)),
      chatLoad_(new PageLoad(page)) {
  // A course's chat control follows its toggle starting and ending.
  connect(togglingChat_, &BusyKeys::changed, this, &TeacherHomeAccess::chatStateChanged);
}

bool TeacherHomeAccess::isBusy() const { return accessLoad_->isBusy(); }

bool TeacherHomeAccess::isTogglingChat(const QString& courseId) const { return togglingChat_->isBusy(courseId); }

QCoro::Task<TeacherHomeAccess::Answer> TeacherHomeAccess::fetch(std::shared_ptr<TeacherHomeRepository> repository,
                                                                QStringList courseIds) {
  Answer answer;
  if (!repository->currentUserId().isEmpty()) {
    try {
      const TeacherHomeRepository::Permissions granted = co_await repository->getPermissions();
      answer.chat = granted.manageCourseChat;
      answer.notes = granted.manageNotes;
      answer.privateMessaging = granted.usePrivateMessaging;
    } catch (const std::exception& e) {
      logFailure(QStringLiteral("تعذر تحميل صلاحيات المعلم: "), e);
    }
  }
  answer.chatStates = co_await fetchChatStates(std::move(repository), std::move(courseIds));
  co_return answer;
}

QCoro::Task<std::optional<TeacherHomeAccess::ChatStates>> TeacherHomeAccess::fetchChatStates(
    std::shared_ptr<TeacherHomeRepository> repository, QStringList courseIds) {
  // No ids: the states are emptied without asking.
  if (courseIds.isEmpty()) co_return ChatStates();
  try {
    const QHash<QString, bool> open = co_await repository->getCourseChatSettings(courseIds);
    ChatStates states;
    for (auto it = open.cbegin(); it != open.cend(); ++it) states.insert(it.key(), it.value());
    co_return states;
  } catch (const std::exception& e) {
    logFailure(QStringLiteral("تعذر تحميل إعدادات دردشة المقررات: "), e);
  }
  co_return std::nullopt;
}

void TeacherHomeAccess::load(QStringList courseIds, std::function<void()> ended) {
  accessLoad_->start<Answer>(
      fetch(repository_, courseIds),
      [this, ids = courseIds, ended](Answer access) {
        if (canManageCourseChat_ != access.chat || canManageNotes_ != access.notes ||
            canUsePrivateMessaging_ != access.privateMessaging) {
          canManageCourseChat_ = access.chat;
          canManageNotes_ = access.notes;
          canUsePrivateMessaging_ = access.privateMessaging;
          emit permissionsChanged();
        }
        applyChatStates(access.chatStates, ids);
        emit sideLoadFinished();
        ended();
      },
      [ended](const std::exception&) { ended(); });
}

void TeacherHomeAccess::applyChatStates(const std::optional<ChatStates>& states, const QStringList& ids) {
  // A failed read keeps what was known and leaves the rest unknown.
  ChatStates next = states ? *states : courseChatEnabled_;
  if (ids.isEmpty()) next.clear();
  for (const QString& id : ids)
    if (!next.contains(id)) next.insert(id, std::nullopt);
  if (next == courseChatEnabled_) return;
  courseChatEnabled_ = std::move(next);
  emit chatStateChanged(QString());
}

void TeacherHomeAccess::loadChatStates(QStringList courseIds) {
  chatLoad_->start<std::optional<ChatStates>>(
      fetchChatStates(repository_, courseIds),
      [this, ids = courseIds](std::optional<ChatStates> states) { applyChatStates(states, ids); }, {});
}

void TeacherHomeAccess::noteChatEnabled(const QString& courseId, bool open) {
  courseChatEnabled_.insert(courseId, open);
  emit chatStateChanged(courseId);
}

// ---- storage ------------------------------------------------------------------------------------

TeacherHomeStorage::TeacherHomeStorage(AppServices& services, QWidget* page, QObject* parent)
    : QObject(parent), repository_(services.get<TeacherHomeRepository>()), load_(new PageLoad(page)) {}

void TeacherHomeStorage::load() {
  load_->start<std::optional<StorageFigures>>(
      repository_->getStorageSummary(),
      [this](std::optional<StorageFigures> read) {
        // A reply that is no summary keeps the one shown before.
        if (read) summary_ = read;
        isLoading_ = false;
        emit storageChanged();
        emit sideLoadFinished();
      },
      [this](const std::exception& e) {
        logFailure(QStringLiteral("تعذر تحميل ملخص المساحة التخزينية: "), e);
        isLoading_ = false;
        emit storageChanged();
        emit sideLoadFinished();
      });
}

// ---- the welcome --------------------------------------------------------------------------------

TeacherHomeWelcome::TeacherHomeWelcome(AppServices& services, QWidget* page, QObject* parent)
    : QObject(parent), repository_(services.get<TeacherHomeRepository>()), load_(new PageLoad(page)) {}

QString TeacherHomeWelcome::teacherName() const {
  return repository_->currentUserDisplayName(profileName_.value_or(QString()));
}

QString TeacherHomeWelcome::teacherEmail() const { return repository_->currentUserEmail(); }

void TeacherHomeWelcome::load() {
  if (repository_->currentUserId().isEmpty()) return;
  load_->start<QString>(
      repository_->getProfileName(),
      [this](QString name) {
        if (name.isEmpty()) return;
        profileName_ = name;
        emit welcomeChanged();
      },
      [](const std::exception& e) { logFailure(QStringLiteral("تعذر تحميل اسم المعلم: "), e); });
}

// ---- unread counts ------------------------------------------------------------------------------

TeacherHomeCounts::TeacherHomeCounts(AppServices& services, QWidget* page, QObject* parent)
    : QObject(parent),
      notificationRepository_(services.get<NotificationRepository>()),
      homeRepository_(services.get<TeacherHomeRepository>()),
      notificationsLoad_(new PageLoad(page)),
      supportLoad_(new PageLoad(page)) {}

QString TeacherHomeCounts::supportChannelName() const { return supportFeed_ ? supportFeed_->name() : QString(); }

void TeacherHomeCounts::open() {
  recountNotifications();
  recountSupport();
  supportFeed_ = homeRepository_->subscribeToAdminSupportReplies(this, [this] {
    recountSupport();
    emit notice(QStringLiteral("لديك رد جديد من الدعم الفني."), QColor());
  });
  // The bell keeps to what the notification centre counts: it reads again when a read flag
  // changes through this client and when a notification arrives.
  connect(notificationRepository_.get(), &NotificationRepository::readFlagsChanged, this,
          &TeacherHomeCounts::recountNotifications);
  notificationsFeed_ = notificationRepository_->watchNew(this, [this] { recountNotifications(); });
}

void TeacherHomeCounts::recountNotifications() {
  loadCount(notificationsLoad_, notificationRepository_->getUnreadCount(), unreadNotificationsCount_,
            &TeacherHomeCounts::notificationsCountChanged, QStringLiteral("تعذر تحميل عدد إشعارات المعلم: "));
}

void TeacherHomeCounts::recountSupport() {
  if (homeRepository_->currentUserId().isEmpty()) return;
  loadCount(supportLoad_, homeRepository_->getUnreadSupportCount(), unreadSupportMessagesCount_,
            &TeacherHomeCounts::supportCountChanged, QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: "));
}

void TeacherHomeCounts::loadCount(PageLoad* load, QCoro::Task<int> task, int& count,
                                  void (TeacherHomeCounts::*changed)(), QString failureLead) {
  load->start<int>(
      std::move(task),
      [this, &count, changed](int answer) {
        count = answer;
        emit(this->*changed)();
        emit sideLoadFinished();
      },
      [this, failureLead](const std::exception& e) {
        logFailure(failureLead, e);
        emit sideLoadFinished();
      });
}
