#include "app/features/teacher/presentation/teacher_dashboard_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/routing/app_router.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/auth/data/auth_repository.h"
#include "app/features/notifications/data/notification_repository.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"
#include "app/features/teacher/presentation/teacher_home_openers.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef TALVORIX_WEB_BASE_URL
#define TALVORIX_WEB_BASE_URL "https://talvorix.app"
#endif

using tx::Json;
using tx::JsonList;
using namespace teacherhome;

namespace {

QString safe(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

TeacherDashboardPage::TeacherDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      teacherRepository_(services.get<TeacherRepository>()),
      notificationRepository_(services.get<NotificationRepository>()),
      homeRepository_(services.get<TeacherHomeRepository>()),
      authRepository_(services.get<AuthRepository>()) {
  setObjectName(QStringLiteral("TeacherDashboardPage"));
  setLayoutDirection(Qt::RightToLeft);
  buildView();
  PageKit::addPullToRefresh(this, [this] { reload(); });

  // Together, none waiting for another.
  tx::detach(loadDashboard(), "teacher home load");
  tx::detach(loadTeacherDisplayName(), "teacher name");
  tx::detach(loadTeacherUnreadNotifications(), "teacher notifications count");
  tx::detach(loadUnreadSupportMessages(), "teacher support count");
  subscribeToSupportMessages();
}

TeacherDashboardPage::~TeacherDashboardPage() {
  alive_.reset();
  // The views read the state until they go: they go first.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QUrl TeacherDashboardPage::kyrManagementUrl() {
  QString base = QStringLiteral(TALVORIX_WEB_BASE_URL);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/teacher/kyr"));
}

QString TeacherDashboardPage::supportChannelName() const {
  return supportChannel_ ? supportChannel_->name() : QString();
}

void TeacherDashboardPage::reload() { tx::detach(loadDashboard(), "teacher home reload"); }

void TeacherDashboardPage::noteSideLoad() {
  ++sideLoadsFinished_;
  emit sideLoadFinished();
}

// ---- main load --------------------------------------------------------------------------------

QCoro::Task<> TeacherDashboardPage::loadDashboard() {
  const auto guard = alive_.guard();
  tx::detach(loadTeacherStorageSummary(), "teacher storage summary");
  isLoading_ = true;
  error_.reset();
  renderBody();

  const std::shared_ptr<TeacherRepository> repository = teacherRepository_;
  JsonList courses;
  try {
    auto [courseRows, requests, students, fees] =
        co_await tx::whenAll(repository->getMyCourses(), repository->getPendingEnrollmentRequests(),
                             repository->getMyStudents(), repository->getMyMonthlyFees());
    const StudentStatistics statistics = calculateStudentStatistics(students, fees);
    if (!guard) co_return;
    courses = courseRows;
    courses_ = std::move(courseRows);
    pendingRequestsCount_ = int(requests.size());
    studentsCount_ = statistics.students;
    paidStudentsCount_ = statistics.paidStudents;
    unpaidStudentsCount_ = statistics.unpaidStudents;
    totalFees_ = statistics.totalFees;
    totalPaid_ = statistics.totalPaid;
    totalRemaining_ = statistics.remaining;
    isLoading_ = false;
    renderFigures();
    renderCourses();
    renderBody();
    ++dashboardLoadsFinished_;
    emit dashboardLoadFinished();
  } catch (const std::exception& e) {
    if (!guard) co_return;
    // What an earlier load showed stays in the state; the body shows the failure.
    isLoading_ = false;
    error_ = safe(e);
    renderBody();
    ++dashboardLoadsFinished_;
    emit dashboardLoadFinished();
    co_return;
  }
  co_await loadTeacherPermissions();
  if (!guard) co_return;
  co_await loadCourseChatSettings(courses);
  if (!guard) co_return;
  noteSideLoad();
}

QCoro::Task<> TeacherDashboardPage::loadTeacherPermissions() {
  const auto guard = alive_.guard();
  auto turnOff = [this] {
    canManageCourseChat_ = canManageNotes_ = canUsePrivateMessaging_ = false;
    renderPermissions();
  };
  if (homeRepository_->currentUserId().isEmpty()) {
    turnOff();
    co_return;
  }
  try {
    const std::optional<Json> row = co_await homeRepository_->getPermissions();
    if (!guard) co_return;
    auto flag = [&](const char* key) {
      return row && tx::field(*row, key).is_boolean() && tx::field(*row, key).get<bool>();
    };
    canManageCourseChat_ = flag("can_manage_course_chat");
    canManageNotes_ = flag("can_manage_notes");
    canUsePrivateMessaging_ = flag("can_use_private_messaging");
    renderPermissions();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل صلاحيات المعلم: ") + safe(e);
    if (guard) turnOff();
  }
}

QCoro::Task<> TeacherDashboardPage::loadCourseChatSettings(JsonList courses) {
  const auto guard = alive_.guard();
  QStringList ids;
  for (const Json& course : courses) {
    const QString id = tx::textOf(course, "id");
    if (!id.isEmpty()) ids << id;
  }
  if (ids.isEmpty()) {
    courseChatEnabled_.clear();
    renderChatControls();
    co_return;
  }
  try {
    const JsonList rows = co_await homeRepository_->getCourseChatSettings(ids);
    QHash<QString, std::optional<bool>> fresh;
    for (const Json& row : rows) {
      const QString id = tx::textOf(row, "course_id");
      if (id.isEmpty()) continue;
      const Json& enabled = tx::field(row, "is_enabled");
      fresh.insert(id, enabled.is_boolean() && enabled.get<bool>());
    }
    if (!guard) co_return;
    courseChatEnabled_ = fresh;
    for (const QString& id : ids)
      if (!courseChatEnabled_.contains(id)) courseChatEnabled_.insert(id, std::nullopt);
    renderChatControls();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل إعدادات دردشة المقررات: ") + safe(e);
    if (!guard) co_return;
    for (const QString& id : ids)
      if (!courseChatEnabled_.contains(id)) courseChatEnabled_.insert(id, std::nullopt);
    renderChatControls();
  }
}

QCoro::Task<> TeacherDashboardPage::loadTeacherDisplayName() {
  const auto guard = alive_.guard();
  if (homeRepository_->currentUserId().isEmpty()) co_return;
  try {
    const std::optional<Json> row = co_await homeRepository_->getProfileName();
    if (!guard || !row) co_return;
    const QString name = tx::textOf(*row, "full_name").trimmed();
    if (name.isEmpty()) co_return;
    teacherDisplayName_ = name;
    renderWelcome();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل اسم المعلم: ") + safe(e);
  }
}

QCoro::Task<> TeacherDashboardPage::loadTeacherStorageSummary() {
  const auto guard = alive_.guard();
  try {
    const Json result = co_await homeRepository_->getStorageSummary();
    if (!guard) co_return;
    // Anything but an object keeps the summary shown before.
    if (result.is_object()) storageSummary_ = result;
    isStorageLoading_ = false;
    renderStorage();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل ملخص المساحة التخزينية: ") + safe(e);
    if (!guard) co_return;
    isStorageLoading_ = false;
    renderStorage();
  }
  noteSideLoad();
}

QCoro::Task<> TeacherDashboardPage::loadTeacherUnreadNotifications() {
  const auto guard = alive_.guard();
  try {
    const int count = co_await notificationRepository_->getUnreadCount();
    if (!guard) co_return;
    unreadNotificationsCount_ = count;
    renderNotificationsBadges();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل عدد إشعارات المعلم: ") + safe(e);
    if (!guard) co_return;
  }
  noteSideLoad();
}

QCoro::Task<> TeacherDashboardPage::loadUnreadSupportMessages() {
  const auto guard = alive_.guard();
  if (homeRepository_->currentUserId().isEmpty()) co_return;
  try {
    const int count = co_await homeRepository_->getUnreadSupportCount();
    if (!guard) co_return;
    unreadSupportMessagesCount_ = count;
    renderSupportBadge();
  } catch (const std::exception& e) {
    qCDebug(lcTeacherHome).noquote() << QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: ") + safe(e);
    if (!guard) co_return;
  }
  noteSideLoad();
}

void TeacherDashboardPage::subscribeToSupportMessages() {
  supportChannel_ = homeRepository_->subscribeToSupportMessages(this, [this](const Json& row) { onSupportMessage(row); });
}

void TeacherDashboardPage::onSupportMessage(const Json& row) {
  if (tx::textOf(row, "sender_role") != QLatin1String("admin")) return;
  tx::detach(loadUnreadSupportMessages(), "teacher support recount");
  snack(QStringLiteral("لديك رد جديد من الدعم الفني."));
}

// ---- screen -----------------------------------------------------------------------------------

void TeacherDashboardPage::buildView() {
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  const tx::ColorScheme& s = AppTheme::light().scheme;
  setStyleSheet(QStringLiteral(
                    "QLabel[homeBadge=\"true\"] { background: #d32f2f; color: #ffffff; border-radius: 9px; "
                    "font-size: 10px; font-weight: 700; padding: 0 5px; }"
                    "QFrame[homeCard=\"true\"] { background: #ffffff; border: 1px solid %1; border-radius: 14px; }"
                    "QFrame[homeCard=\"true\"]:hover { border-color: %2; }"
                    "QFrame#welcomeCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 #5b7cf0); "
                    "border-radius: 18px; }"
                    "QFrame#welcomeCard QLabel { color: #ffffff; background: transparent; }"
                    "QLabel#welcomeChip { background: rgba(255,255,255,46); border-radius: 11px; padding: 3px 12px; "
                    "font-size: 12px; font-weight: 600; }"
                    "QLabel[iconTile=\"true\"] { border-radius: 12px; }"
                    "QLabel#coursesCountChip { background: %3; color: %4; border-radius: 11px; padding: 2px 10px; "
                    "font-size: 12px; font-weight: 600; }"
                    "QFrame#storageIndicator { background: #ffffff; border: 1px solid %1; border-radius: 12px; }"
                    "QFrame#storageIndicator:hover { border-color: %2; }")
                    .arg(s.outlineVariant.name(), s.primary.name(), s.primaryContainer.name(),
                         s.onPrimaryContainer.name()));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The home stands inside a subscription gate of its own, beside the one of its route.
  auto* screen = new QWidget;
  screen->setObjectName(QStringLiteral("teacherHomeScreen"));
  auto* gate = new TeacherSubscriptionGate(screen, this);
  outer->addWidget(gate);

  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAppBar());
  buildBody();
  column->addWidget(body_, 1);
  renderBody();
}

QWidget* TeacherDashboardPage::buildAppBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("teacherHomeBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(supportIcon());

  auto* appBar = new AppBar(QString(), true, bar);
  // The title: an icon tile beside "لوحة المعلم".
  auto* title = new QWidget(appBar);
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(8);
  auto* tile = PageKit::icon(title, QStringLiteral("school"), AppIcon::School, QColor(Qt::white), 20,
                             QStringLiteral("teacherHomeTitleIcon"));
  tile->setFixedSize(34, 34);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppTheme::light().scheme.primary.name()));
  titleRow->addWidget(tile);
  titleRow->addWidget(PageKit::label(title, QStringLiteral("لوحة المعلم"), QStringLiteral("teacherHomeTitle"), 20, true));
  appBar->titleLabel()->hide();
  appBar->titleLabel()->setText(QStringLiteral("لوحة المعلم"));
  if (auto* barRow = qobject_cast<QHBoxLayout*>(appBar->layout())) {
    const int at = barRow->indexOf(appBar->titleLabel());
    barRow->insertWidget(at + 1, title, 0, Qt::AlignCenter);
  }

  auto action = [&](AppIcon icon, const QString& tooltip, const QString& name, std::function<void()> run) {
    auto* button = new BadgeToolButton(icon, tooltip, name, appBar);
    connect(button, &QToolButton::clicked, this, [run = std::move(run)] { run(); });
    appBar->addAction(button);
    return button;
  };
  action(AppIcon::Assignment, QStringLiteral("واجباتي حسب المقرر"), QStringLiteral("homeworkAction"),
         [this] { openHomeworkOverview(); });
  action(AppIcon::Send, QStringLiteral("إرسال الإشعارات"), QStringLiteral("sendNotificationsAction"),
         [this] { openSendNotifications(); });
  notificationsButton_ = action(AppIcon::Bell, QStringLiteral("إشعارات المعلم"), QStringLiteral("notificationsAction"),
                                [this] { openTeacherNotifications(); });
  action(AppIcon::Wave, QStringLiteral("الطلاب المتصلون الآن"), QStringLiteral("presenceAction"),
         [this] { openStudentPresence(); });
  action(AppIcon::Attendance, QStringLiteral("إدارة الحضور والغياب"), QStringLiteral("attendanceAction"),
         [this] { openAttendanceManagement(); });
  action(AppIcon::Refresh, QStringLiteral("تحديث"), QStringLiteral("refreshAction"), [this] { reload(); });
  action(AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"),
         [this] { tx::detach(signOut(), "teacher sign-out"); });
  row->addWidget(appBar, 1);
  return bar;
}

QWidget* TeacherDashboardPage::supportIcon() {
  supportButton_ = new BadgeToolButton(AppIcon::Headset, supportTooltip(0), QStringLiteral("supportButton"));
  connect(supportButton_, &QToolButton::clicked, this, [this] { openSupport(); });
  return supportButton_;
}

void TeacherDashboardPage::buildBody() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("teacherHomeScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("teacherHomeContent"));
  content->setProperty("scrollBody", true);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 24);
  column->setSpacing(18);
  column->addWidget(buildWelcomeCard());
  column->addWidget(buildCompactStorageIndicator());
  column->addWidget(buildFeatureSection());
  column->addWidget(buildStatisticsSection());
  column->addWidget(buildQuickActions());
  for (auto [icon, color, title, subtitle, name, action] :
       std::initializer_list<std::tuple<AppIcon, QColor, QString, QString, QString, std::function<void()>>>{
           {AppIcon::Calendar, PageKit::teal, QStringLiteral("إدارة الشعب والجداول الدراسية"),
            QStringLiteral("أنشئ الشعب، وزّع الطلاب، ونظّم مواعيد الحصص"), QStringLiteral("sectionsActionCard"),
            [this] { openSectionsManagement(); }},
           {AppIcon::Payments, PageKit::green, QStringLiteral("الإدارة المالية"),
            QStringLiteral("تابع الرسوم والمدفوعات والمبالغ المستحقة"), QStringLiteral("financeActionCard"),
            [this] { openFinancial(); }},
           {AppIcon::PlayCircle, PageKit::deepPurple, QStringLiteral("معاينة فيديوهات المعلم"),
            QStringLiteral("استعرض فيديوهات مقرراتك وشغّلها عبر مشغل KYR المحمي"), QStringLiteral("videosActionCard"),
            [this] { openVideoPreview(); }},
           {AppIcon::Document, PageKit::orange, QStringLiteral("مركز التقارير والتصدير"),
            QStringLiteral("درجات الطلاب والحضور والواجبات والرسوم بصيغتي Excel وPDF"),
            QStringLiteral("reportsActionCard"), [this] { openReports(); }}})
    column->addWidget(buildDashboardActionCard(icon, color, title, subtitle, name, action));
  column->addWidget(buildCoursesSection());
  column->addStretch();
  scroll->setWidget(content);
  body_ = new PageBody(scroll, this);
  body_->setObjectName(QStringLiteral("teacherHomeBody"));
}

void TeacherDashboardPage::renderBody() {
  if (!body_) return;
  if (isLoading_) {
    body_->showLoading();
  } else if (error_) {
    body_->showError(QStringLiteral("تعذر تحميل لوحة المعلم"), *error_, [this] { reload(); });
  } else {
    body_->showContent();
  }
}

void TeacherDashboardPage::renderNotificationsBadges() {
  if (notificationsButton_) notificationsButton_->setCount(unreadNotificationsCount_);
  setBadge(notificationsTileBadge_, unreadNotificationsCount_);
}

void TeacherDashboardPage::renderSupportBadge() {
  if (!supportButton_) return;
  supportButton_->setCount(unreadSupportMessagesCount_);
  supportButton_->setToolTip(supportTooltip(unreadSupportMessagesCount_));
}

void TeacherDashboardPage::snack(const QString& text, const QColor& ground) {
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, ground);
}

bool TeacherDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == moneyCard_ && event->type() == QEvent::Resize) relayoutMoney();
  if (watched == welcomeName_ && event->type() == QEvent::Resize) fitWelcomeName();
  return QWidget::eventFilter(watched, event);
}

// ---- navigation -------------------------------------------------------------------------------

void TeacherDashboardPage::push(QWidget* page, OnReturn onReturn) {
  tx::detach(pushAndWait(page, onReturn), "teacher home page");
}

QCoro::Task<> TeacherDashboardPage::pushAndWait(QWidget* page, OnReturn onReturn) {
  const auto guard = alive_.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page);
  if (!guard) co_return;
  switch (onReturn) {
    case OnReturn::Nothing: break;
    case OnReturn::Reload: co_await loadDashboard(); break;
    case OnReturn::RecountNotifications: co_await loadTeacherUnreadNotifications(); break;
    case OnReturn::RecountSupport: co_await loadUnreadSupportMessages(); break;
  }
}

QCoro::Task<> TeacherDashboardPage::pushPath(QString location) {
  const auto guard = alive_.guard();
  co_await appRouter().push(location);
  if (guard) co_await loadDashboard();
}

void TeacherDashboardPage::openHomeworkOverview() {
  push(makeHomeworkOverviewPage(services_, teacherRepository_), OnReturn::Nothing);
}
void TeacherDashboardPage::openSendNotifications() { push(makeSendNotificationsPage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openTeacherNotifications() {
  push(makeTeacherNotificationsPage(services_), OnReturn::RecountNotifications);
}
void TeacherDashboardPage::openStudentPresence() { push(makeStudentPresencePage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openAttendanceManagement() {
  push(makeAttendanceManagementPage(services_), OnReturn::Nothing);
}
// The teacher's students open by their path, inside the route's own gate.
void TeacherDashboardPage::openStudents() { tx::detach(pushPath(QStringLiteral("/teacher/students")), "teacher students"); }
void TeacherDashboardPage::openEnrollmentRequests() {
  push(makeEnrollmentRequestsPage(services_, teacherRepository_, std::nullopt, std::nullopt), OnReturn::Reload);
}
void TeacherDashboardPage::openWithdrawalRequests() { push(makeWithdrawalRequestsPage(services_), OnReturn::Reload); }
void TeacherDashboardPage::openPostsReview() { push(makePostsReviewPage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openSectionsManagement() { push(makeSectionsPage(services_), OnReturn::Reload); }
void TeacherDashboardPage::openFinancial() { push(makeFinancialPage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openVideoPreview() { push(makeVideoPreviewPage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openReports() { push(makeReportsPage(services_), OnReturn::Nothing); }
void TeacherDashboardPage::openSupport() { push(makeSupportPage(services_), OnReturn::RecountSupport); }

void TeacherDashboardPage::openNotesStickers() {
  if (!canManageNotes_) {
    snack(QStringLiteral("ليس لديك صلاحية الوصول إلى شاشة الملاحظات والملصقات."));
    return;
  }
  push(makeNotesPage(services_), OnReturn::Nothing);
}

void TeacherDashboardPage::openKyrManagement() { tx::detach(runKyrManagement(), "protected videos site"); }

QCoro::Task<> TeacherDashboardPage::runKyrManagement() {
  const auto guard = alive_.guard();
  bool opened = false;
  try {
    opened = co_await services_.urlLauncher().launch(kyrManagementUrl());
  } catch (const std::exception&) {
    opened = false;
  }
  if (guard && !opened) snack(QStringLiteral("تعذر فتح إدارة الفيديوهات المحمية."));
}

QCoro::Task<> TeacherDashboardPage::signOut() {
  if (signingOut_) co_return;
  signingOut_ = true;
  const auto guard = alive_.guard();
  const std::shared_ptr<AuthRepository> auth = authRepository_;
  try {
    co_await auth->signOut();
  } catch (const std::exception& e) {
    if (!guard) co_return;
    signingOut_ = false;
    snack(QStringLiteral("تعذر تسجيل الخروج: ") + safe(e));
    co_return;
  }
  if (!guard) co_return;
  signingOut_ = false;
  appRouter().go(QStringLiteral("/login"));
}
