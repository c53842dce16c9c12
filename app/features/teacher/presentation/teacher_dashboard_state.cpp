#include "app/features/teacher/presentation/teacher_dashboard_state.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/teacher_courses_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/core/data/notification_repository.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/teacher_home_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include <QWidget>

using tx::Json;
using tx::JsonList;
using namespace teacherhome;

namespace {

QString safeText(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

void logFailure(const QString& lead, const std::exception& e) {
  qCDebug(lcTeacherHome).noquote() << lead + safeText(e);
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

TeacherDashboardState::TeacherDashboardState(AppServices& services, QWidget* page)
    : QObject(page),
      teacherRepository_(services.get<TeacherRepository>()),
      coursesRepository_(services.get<TeacherCoursesRepository>()),
      enrollmentRepository_(services.get<EnrollmentRepository>()),
      feesRepository_(services.get<FeesRepository>()),
      notificationRepository_(services.get<NotificationRepository>()),
      homeRepository_(services.get<TeacherHomeRepository>()),
      mainLoad_(new PageLoad(page)),
      accessLoad_(new PageLoad(page)),
      chatLoad_(new PageLoad(page)),
      storageLoad_(new PageLoad(page)),
      nameLoad_(new PageLoad(page)),
      notificationsLoad_(new PageLoad(page)),
      supportLoad_(new PageLoad(page)) {
  // A course's chat control follows its toggle starting and ending.
  connect(togglingChat_, &BusyKeys::changed, this, &TeacherDashboardState::chatStateChanged);
}

TeacherDashboardState::~TeacherDashboardState() {
  // Whoever still waits for a load wakes up to find the home gone.
  alive_.reset();
  if (mainWaiters_) mainWaiters_->complete();
}

void TeacherDashboardState::open() {
  startMainLoad();
  loadTeacherName();
  recountNotifications();
  recountSupport();
  subscribeToSupportMessages();
  followUnreadNotifications();
}

// The bell keeps to what the notification centre counts: it reads again when a read flag changes
// through this client and when a notification arrives.
void TeacherDashboardState::followUnreadNotifications() {
  connect(notificationRepository_.get(), &NotificationRepository::readFlagsChanged, this,
          &TeacherDashboardState::recountNotifications);
  notificationsFeed_ = notificationRepository_->watchNew(this, [this] { recountNotifications(); });
}

QString TeacherDashboardState::teacherName() const {
  return displayName(teacherDisplayName_.value_or(QString()), homeRepository_->currentUser());
}

QString TeacherDashboardState::teacherEmail() const {
  const tx::Json user = homeRepository_->currentUser();
  return ProfileRow(user).email().trimmed();
}

QString TeacherDashboardState::supportChannelName() const { return supportFeed_ ? supportFeed_->name() : QString(); }

void TeacherDashboardState::noteSideLoad() { ++sideLoadsFinished_; }

QStringList TeacherDashboardState::courseIds() const {
  QStringList ids;
  for (const Json& course : courses_) {
    const QString id = CourseRow(course).id();
    if (!id.isEmpty()) ids << id;
  }
  return ids;
}

// ---- the main load ----------------------------------------------------------------------------

QCoro::Task<> TeacherDashboardState::loadDashboard() {
  startMainLoad();
  const tx::Completer<void> done = *mainWaiters_;
  co_await done;
}

void TeacherDashboardState::reload() { startMainLoad(); }

QCoro::Task<TeacherDashboardState::MainAnswer> TeacherDashboardState::fetchMain(
    std::shared_ptr<TeacherCoursesRepository> repository, std::shared_ptr<EnrollmentRepository> enrollments,
    std::shared_ptr<FeesRepository> feesRepository) {
  auto [courses, requests, students, fees] =
      co_await tx::whenAll(repository->getMyCourses(), enrollments->getPendingEnrollmentRequests(),
                           enrollments->getMyStudents(), feesRepository->getMyMonthlyFees());
  MainAnswer answer;
  answer.statistics = calculateStudentStatistics(students, fees);
  answer.courses = std::move(courses);
  answer.pendingRequests = int(requests.size());
  co_return answer;
}

void TeacherDashboardState::startMainLoad() {
  if (!mainWaiters_) mainWaiters_.emplace();
  startStorageLoad();
  isLoading_ = true;
  error_.reset();
  emit bodyChanged();
  mainLoad_->start<MainAnswer>(
      fetchMain(coursesRepository_, enrollmentRepository_, feesRepository_),
      [this](MainAnswer answer) {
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
        ++dashboardLoadsFinished_;
        emit dashboardLoadFinished();
        accessLoad_->start<AccessAnswer>(
            fetchAccess(homeRepository_, courseIds()),
            [this, ids = courseIds()](AccessAnswer access) {
              if (canManageCourseChat_ != access.chat || canManageNotes_ != access.notes ||
                  canUsePrivateMessaging_ != access.privateMessaging) {
                canManageCourseChat_ = access.chat;
                canManageNotes_ = access.notes;
                canUsePrivateMessaging_ = access.privateMessaging;
                emit permissionsChanged();
              }
              applyChatStates(access.chatStates, ids);
              noteSideLoad();
              finishMainLoad();
            },
            [this](const std::exception&) { finishMainLoad(); });
      },
      [this](const std::exception& e) {
        // What an earlier load showed stays in the state; the body shows the failure.
        isLoading_ = false;
        error_ = safeText(e);
        emit bodyChanged();
        ++dashboardLoadsFinished_;
        emit dashboardLoadFinished();
        finishMainLoad();
      });
}

void TeacherDashboardState::finishMainLoad() {
  // A newer load under way ends the wait itself.
  if (mainLoad_->isBusy() || accessLoad_->isBusy()) return;
  if (mainWaiters_) {
    tx::Completer<void> waiters = *mainWaiters_;
    mainWaiters_.reset();
    waiters.complete();
  }
}

// ---- permissions and chat states ----------------------------------------------------------------

QCoro::Task<TeacherDashboardState::AccessAnswer> TeacherDashboardState::fetchAccess(
    std::shared_ptr<TeacherHomeRepository> repository, QStringList courseIds) {
  AccessAnswer answer;
  if (!repository->currentUserId().isEmpty()) {
    try {
      const std::optional<Json> row = co_await repository->getPermissions();
      auto flag = [&](const char* key) {
        return row && tx::field(*row, key).is_boolean() && tx::field(*row, key).get<bool>();
      };
      answer.chat = flag("can_manage_course_chat");
      answer.notes = flag("can_manage_notes");
      answer.privateMessaging = flag("can_use_private_messaging");
    } catch (const std::exception& e) {
      logFailure(QStringLiteral("تعذر تحميل صلاحيات المعلم: "), e);
    }
  }
  answer.chatStates = co_await fetchChatStates(std::move(repository), std::move(courseIds));
  co_return answer;
}

QCoro::Task<std::optional<QHash<QString, std::optional<bool>>>> TeacherDashboardState::fetchChatStates(
    std::shared_ptr<TeacherHomeRepository> repository, QStringList courseIds) {
  QHash<QString, std::optional<bool>> states;
  // No ids: the states are emptied without asking.
  if (courseIds.isEmpty()) co_return states;
  try {
    const JsonList rows = co_await repository->getCourseChatSettings(courseIds);
    for (const Json& row : rows) {
      const CourseChatSettingRow setting(row);
      const QString id = setting.courseId();
      if (id.isEmpty()) continue;
      states.insert(id, setting.isEnabled());
    }
    co_return states;
  } catch (const std::exception& e) {
    logFailure(QStringLiteral("تعذر تحميل إعدادات دردشة المقررات: "), e);
  }
  co_return std::nullopt;
}

void TeacherDashboardState::applyChatStates(const std::optional<QHash<QString, std::optional<bool>>>& states,
                                            const QStringList& ids) {
  // A failed read keeps what was known and leaves the rest unknown.
  QHash<QString, std::optional<bool>> next = states ? *states : courseChatEnabled_;
  if (ids.isEmpty()) next.clear();
  for (const QString& id : ids)
    if (!next.contains(id)) next.insert(id, std::nullopt);
  if (next == courseChatEnabled_) return;
  courseChatEnabled_ = std::move(next);
  emit chatStateChanged(QString());
}

void TeacherDashboardState::loadChatStates() {
  const QStringList ids = courseIds();
  chatLoad_->start<std::optional<QHash<QString, std::optional<bool>>>>(
      fetchChatStates(homeRepository_, ids),
      [this, ids](std::optional<QHash<QString, std::optional<bool>>> states) { applyChatStates(states, ids); }, {});
}

void TeacherDashboardState::noteChatEnabled(const QString& courseId, bool open) {
  courseChatEnabled_.insert(courseId, open);
  emit chatStateChanged(courseId);
}

// ---- side loads -------------------------------------------------------------------------------

void TeacherDashboardState::startStorageLoad() {
  storageLoad_->start<Json>(
      homeRepository_->getStorageSummary(),
      [this](Json result) {
        // Anything but an object keeps the summary shown before.
        if (result.is_object()) storageSummary_ = std::move(result);
        isStorageLoading_ = false;
        emit storageChanged();
        noteSideLoad();
      },
      [this](const std::exception& e) {
        logFailure(QStringLiteral("تعذر تحميل ملخص المساحة التخزينية: "), e);
        isStorageLoading_ = false;
        emit storageChanged();
        noteSideLoad();
      });
}

void TeacherDashboardState::loadTeacherName() {
  if (homeRepository_->currentUserId().isEmpty()) return;
  nameLoad_->start<std::optional<Json>>(
      homeRepository_->getProfileName(),
      [this](std::optional<Json> row) {
        const QString name = row ? ProfileRow(*row).fullName().trimmed() : QString();
        if (name.isEmpty()) return;
        teacherDisplayName_ = name;
        emit welcomeChanged();
      },
      [](const std::exception& e) { logFailure(QStringLiteral("تعذر تحميل اسم المعلم: "), e); });
}

void TeacherDashboardState::recountNotifications() {
  loadCount(notificationsLoad_, notificationRepository_->getUnreadCount(), unreadNotificationsCount_,
            &TeacherDashboardState::notificationsCountChanged, QStringLiteral("تعذر تحميل عدد إشعارات المعلم: "));
}

void TeacherDashboardState::recountSupport() {
  if (homeRepository_->currentUserId().isEmpty()) return;
  loadCount(supportLoad_, homeRepository_->getUnreadSupportCount(), unreadSupportMessagesCount_,
            &TeacherDashboardState::supportCountChanged, QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: "));
}

void TeacherDashboardState::loadCount(PageLoad* load, QCoro::Task<int> task, int& count,
                                      void (TeacherDashboardState::*changed)(), QString failureLead) {
  load->start<int>(
      std::move(task),
      [this, &count, changed](int answer) {
        count = answer;
        emit(this->*changed)();
        noteSideLoad();
      },
      [this, failureLead](const std::exception& e) {
        logFailure(failureLead, e);
        noteSideLoad();
      });
}

void TeacherDashboardState::subscribeToSupportMessages() {
  supportFeed_ = homeRepository_->subscribeToSupportMessages(this, [this](const Json& row) {
    if (SupportMessageRow(row).senderRole() != QLatin1String("admin")) return;
    recountSupport();
    emit notice(QStringLiteral("لديك رد جديد من الدعم الفني."), QColor());
  });
}

bool TeacherDashboardState::isTogglingChat(const QString& courseId) const { return togglingChat_->isBusy(courseId); }
