/*
 * Builds the teacher home, turns its buttons into pages, sheets and writes, and refreshes the
 * figures when the user comes back. The sections read one shared TeacherDashboardState and send
 * their requests to go, openCourse or requestChatToggle. Pages pass through push to pushAndWait,
 * which waits for the page to close and then applies the OnReturn it was given. A coroutine that
 * uses the page after a wait takes a guard from alive_ beforehand and tests it afterwards, because
 * the home can be destroyed in between. The chat toggle and the sign-out are described in a
 * WriteSpec and run by runWrite.
 */
#include "app/features/teacher/presentation/teacher_dashboard_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "platform/ui/router.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/core/data/role_repository.h"
#include "app/features/teacher/data/teacher_home_repository.h"
#include "app/features/teacher/presentation/teacher_home_openers.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#ifndef TALVORIX_WEB_BASE_URL
// A build can define its own address before this default. It has to be a string literal, because
// kyrManagementUrl passes it to QStringLiteral.
#define TALVORIX_WEB_BASE_URL "https://talvorix.app"
#endif

using namespace teacherhome;

namespace {
// Muted blue-grey of a locked chat's message.
const QColor kLockedGround{0xFF546E7A};
}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

TeacherDashboardPage::TeacherDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), state_(new TeacherDashboardState(services, this)) {
  setObjectName(QStringLiteral("TeacherDashboardPage"));
  // Comes before the connections and the load: showBody uses body_, which is created in here.
  buildView();
  connect(&state_->overview(), &TeacherHomeOverview::bodyChanged, this, &TeacherDashboardPage::showBody);
  connect(&state_->counts(), &TeacherHomeCounts::notice, this,
          [this](const QString& text, const QColor& ground) { snack(text, ground); });
  PageKit::addPullToRefresh(this, [this] { state_->reload(); });
  // Opened after the signals are connected, so a change or notice sent while opening is not lost.
  state_->open();
  // Brings the body in line with the state at once, without relying on a signal from open.
  showBody();
}

TeacherDashboardPage::~TeacherDashboardPage() {
  // Ends the guards before the views go, so a coroutine resumed from here on leaves without
  // touching the page.
  alive_.reset();
  // The views read the state until they go: they go first.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QUrl TeacherDashboardPage::kyrManagementUrl() {
  // Trailing slashes are cut so that the joined path has exactly one: a base ending in "//" still
  // gives "/teacher/kyr" after the host.
  QString base = QStringLiteral(TALVORIX_WEB_BASE_URL);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/teacher/kyr"));
}

// ---- screen -----------------------------------------------------------------------------------

void TeacherDashboardPage::buildView() {
  setProperty("page", true);
  // A QWidget subclass needs this attribute to paint a background set by a style sheet.
  setAttribute(Qt::WA_StyledBackground);
  const tx::ColorScheme& s = AppTheme::light().scheme;
  // The colours fill only the literal: arg binds tighter than +, so a percent sign inside
  // homeStyleSheet stays as it is.
  setStyleSheet(
      homeStyleSheet() +
      QStringLiteral("QLabel#coursesCountChip { background: %1; color: %2; border-radius: 11px; "
                     "padding: 2px 10px; font-size: 12px; font-weight: 600; }"
                     "QFrame#storageIndicator { background: #ffffff; border: 1px solid %3; border-radius: 12px; }"
                     "QFrame#storageIndicator:hover { border-color: %4; }")
          .arg(s.primaryContainer.name(), s.onPrimaryContainer.name(), s.outlineVariant.name(), s.primary.name()));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The home stands inside a subscription gate of its own, beside the one of its route.
  QWidget* screen = nullptr;
  // The builder has to run before page returns: it writes to the local screen through a reference,
  // and everything below is laid out on that pointer.
  QWidget* gate = services_.page(routes::TeacherToolsGate{[&screen](QWidget* in) {
                                   screen = new QWidget(in);
                                   screen->setObjectName(QStringLiteral("teacherHomeScreen"));
                                   return screen;
                                 }},
                                 this);
  outer->addWidget(gate);

  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The bar stands outside body_, so it stays on screen while the body shows loading or an error.
  auto* bar = new HomeBar(*state_, screen);
  connect(bar, &HomeBar::requested, this, &TeacherDashboardPage::go);
  column->addWidget(bar);

  // The body, its scroll area and the column are in place before anything goes into them (a
  // styled part moved to another parent is styled again).
  body_ = new PageBody(column);
  body_->setObjectName(QStringLiteral("teacherHomeBody"));
  // The spare height goes to the body; the bar has no stretch of its own.
  column->setStretchFactor(body_, 1);
  auto* scroll = new QScrollArea(body_->contentParent());
  scroll->setObjectName(QStringLiteral("teacherHomeScroll"));
  // The content follows the viewport's width. With the horizontal bar switched off, anything wider
  // could not be scrolled to.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent because setWidget hands it to the scroll area, which owns it from then
  // on.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("teacherHomeContent"));
  content->setProperty("scrollBody", true);
  scroll->setWidget(content);
  body_->setContent(scroll);
  auto* sections = new QVBoxLayout(content);
  sections->setContentsMargins(20, 16, 20, 24);
  sections->setSpacing(18);
  // The sections are built once, before the first load has started, so each must cope with a state
  // that holds no figures yet. Later loads do not build them again.
  sections->addWidget(new WelcomeCard(*state_, content));
  auto* storage = new StorageIndicator(*state_, content);
  connect(storage, &TapCard::tapped, this, [this] { go(Destination::StorageDetails); });
  sections->addWidget(storage);
  auto* features = new FeatureSection(*state_, content);
  connect(features, &FeatureSection::requested, this, &TeacherDashboardPage::go);
  sections->addWidget(features);
  sections->addWidget(new StatisticsSection(*state_, content));
  auto* quick = new QuickActions(*state_, content);
  connect(quick, &QuickActions::requested, this, &TeacherDashboardPage::go);
  sections->addWidget(quick);
  auto* tools = new ToolCards(content);
  connect(tools, &ToolCards::requested, this, &TeacherDashboardPage::go);
  sections->addWidget(tools);
  auto* courses = new CoursesSection(*state_, content);
  connect(courses, &CoursesSection::courseRequested, this, &TeacherDashboardPage::openCourse);
  connect(courses, &CoursesSection::chatToggleRequested, this, &TeacherDashboardPage::requestChatToggle);
  sections->addWidget(courses);
  // Takes the leftover height on a tall window, so the sections keep to the top instead of
  // spreading out.
  sections->addStretch();
}

void TeacherDashboardPage::showBody() {
  // Loading is tested before the error, so a retry shows the loading view even if the last error
  // is still set.
  if (state_->overview().isLoading()) {
    body_->showLoading();
  } else if (state_->overview().error()) {
    body_->showError(QStringLiteral("تعذر تحميل لوحة المعلم"), *state_->overview().error(), [this] { state_->reload(); });
  } else {
    body_->showContent();
  }
}

void TeacherDashboardPage::snack(const QString& text, const QColor& ground) {
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, ground);
}

// ---- where the home leads ---------------------------------------------------------------------

void TeacherDashboardPage::go(Destination where) {
  const auto& repository = state_->teacherRepository();
  // Pages are made in the navigator that shows them.
  QWidget* in = tx::Navigator::of(this);
  // The OnReturn given with a page decides what is read again once it closes: nothing, the whole
  // state, or a single counter. A page that can change figures shown on the home needs one of the
  // last two.
  switch (where) {
    case Destination::HomeworkOverview:
      push(makeHomeworkOverviewPage(services_, repository, in), OnReturn::Nothing);
      break;
    case Destination::SendNotifications:
      push(services_.page(routes::SendNotifications{false}, in), OnReturn::Nothing);
      break;
    case Destination::TeacherNotifications:
      push(services_.page(routes::TeacherNotifications{}, in), OnReturn::RecountNotifications);
      break;
    case Destination::StudentPresence: push(services_.page(routes::StudentPresence{}, in), OnReturn::Nothing); break;
    case Destination::AttendanceManagement:
      push(services_.page(routes::AttendanceManagement{}, in), OnReturn::Nothing);
      break;
    // The teacher's students open by their path, inside the route's own gate.
    case Destination::Students: tx::detach(pushPath(QStringLiteral("/teacher/students")), "teacher students"); break;
    case Destination::EnrollmentRequests:
      // Opened without a course here; openCourse opens the same page with the id and title of one
      // course.
      push(makeEnrollmentRequestsPage(services_, std::nullopt, std::nullopt, in), OnReturn::Reload);
      break;
    case Destination::WithdrawalRequests:
      push(services_.page(routes::WithdrawalRequests{}, in), OnReturn::Reload);
      break;
    case Destination::PostsReview: push(services_.page(routes::PostsReview{}, in), OnReturn::Nothing); break;
    case Destination::Sections: push(services_.page(routes::Sections{}, in), OnReturn::Reload); break;
    case Destination::Financial: push(services_.page(routes::Financial{}, in), OnReturn::Nothing); break;
    case Destination::VideoPreview: push(services_.page(routes::VideoLibrary{}, in), OnReturn::Nothing); break;
    case Destination::Reports: push(services_.page(routes::Reports{}, in), OnReturn::Nothing); break;
    case Destination::Support: push(services_.page(routes::TeacherSupport{}, in), OnReturn::RecountSupport); break;
    case Destination::Notes:
      // Checked before the page is made, so a refusal leaves nothing to delete and shows only the
      // message.
      if (!state_->access().canManageNotes()) {
        snack(QStringLiteral("ليس لديك صلاحية الوصول إلى شاشة الملاحظات والملصقات."));
        break;
      }
      push(services_.page(routes::NotesBoard{}, in), OnReturn::Nothing);
      break;
    case Destination::KyrManagement: tx::detach(runKyrManagement(), "protected videos site"); break;
    case Destination::MoreFunctions: tx::detach(openMoreFunctions(), "more functions"); break;
    case Destination::StorageDetails: tx::detach(showStorageDetails(), "storage details"); break;
    case Destination::Refresh: state_->reload(); break;
    case Destination::SignOut: tx::detach(signOut(), "teacher sign-out"); break;
  }
}

void TeacherDashboardPage::openCourse(CourseAction action, const CourseRow& course) {
  const QString id = course.id();
  const QString title = course.titleOr(QStringLiteral("مقرر بدون عنوان"));
  const auto& repository = state_->teacherRepository();
  QWidget* in = tx::Navigator::of(this);
  switch (action) {
    case CourseAction::Open:
      // A course without an id is passed over silently here, while the Chat case answers with a
      // message.
      if (id.isEmpty()) return;
      // The course page gets its own fallback for a missing title, not the longer one held in
      // title.
      push(makeCoursePage(services_, repository, id, course.titleOr(QStringLiteral("المقرر")), in), OnReturn::Reload);
      break;
    case CourseAction::QuestionBank:
      push(services_.page(routes::QuestionBank{id, title}, in), OnReturn::Nothing);
      break;
    case CourseAction::Students:
      push(makeCourseStudentsPage(services_, state_->overview().courses(), id, title, in), OnReturn::Reload);
      break;
    case CourseAction::EnrollmentRequests:
      push(makeEnrollmentRequestsPage(services_, id, title, in), OnReturn::Reload);
      break;
    case CourseAction::Chat:
      if (id.isEmpty()) {
        snack(QStringLiteral("تعذر فتح الدردشة: معرّف المقرر غير متوفر"));
        return;
      }
      push(services_.page(routes::CourseChat{id, title}, in), OnReturn::Nothing);
      break;
    case CourseAction::PrivateMessaging:
      push(services_.page(routes::PrivateMessaging{id, title, false}, in), OnReturn::Nothing);
      break;
  }
}

void TeacherDashboardPage::push(QWidget* page, OnReturn onReturn) {
  // Starts the wait and returns, so the slot that asked for the page does not hold up the event
  // loop until it closes.
  tx::detach(pushAndWait(page, onReturn), "teacher home page");
}

QCoro::Task<> TeacherDashboardPage::pushAndWait(QWidget* page, OnReturn onReturn) {
  // Taken before the first co_await, while the home is certain to exist.
  const auto guard = alive_.guard();
  tx::Navigator* navigator = tx::Navigator::of(this);
  // With no navigator there is nobody to take the page over. It was also made with a null parent
  // then, so it would leak if it were not deleted here.
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page);
  // The wait lasts as long as the page is open, and the home may be gone by its end. In that case
  // state_ must not be touched.
  if (!guard) co_return;
  switch (onReturn) {
    case OnReturn::Nothing: break;
    case OnReturn::Reload: state_->reload(); break;
    case OnReturn::RecountNotifications: state_->counts().recountNotifications(); break;
    case OnReturn::RecountSupport: state_->counts().recountSupport(); break;
  }
}

QCoro::Task<> TeacherDashboardPage::pushPath(QString location) {
  const auto guard = alive_.guard();
  // The router makes the page from its path, so no widget is handed over and no navigator is
  // looked up. The return always reloads the whole state.
  co_await services_.router().push(location);
  if (guard) state_->reload();
}

QCoro::Task<> TeacherDashboardPage::runKyrManagement() {
  const auto guard = alive_.guard();
  // A launch that answers false and one that throws end in the same message. Catching here also
  // keeps the exception out of the detached task, where no caller could handle it.
  bool opened = false;
  try {
    opened = co_await services_.urlLauncher().launch(kyrManagementUrl());
  } catch (const std::exception&) {
    opened = false;
  }
  if (guard && !opened) snack(QStringLiteral("تعذر فتح إدارة الفيديوهات المحمية."));
}

QCoro::Task<> TeacherDashboardPage::openMoreFunctions() {
  const auto guard = alive_.guard();
  const int answer = co_await tx::openDialog(makeMoreFunctionsSheet(this, state_->overview().pendingRequestsCount()));
  // A choice arrives as an offset: kSheetChoice + 3 means Destination(3). Lower answers are not
  // choices and open nothing. The sheet has to answer in the same form, since the cast checks no
  // upper limit.
  if (!guard || answer < kSheetChoice) co_return;
  // The sheet is gone before the page opens, so going back lands on the home.
  go(Destination(answer - kSheetChoice));
}

// While there is no summary, a tap on the storage card opens nothing. No member is used after the
// wait, so no guard is taken.
QCoro::Task<> TeacherDashboardPage::showStorageDetails() {
  // The figures as they are now; the sheet does not follow later loads.
  if (!state_->storage().summary()) co_return;
  co_await tx::openDialog(makeStorageSheet(this, *state_->storage().summary()));
}

// ---- the course chat ----------------------------------------------------------------------------

void TeacherDashboardPage::requestChatToggle(const QString& courseId, const QString& courseTitle) {
  // An unknown state has the retry in the toggle's place.
  if (!state_->access().chatEnabled(courseId)) {
    // This tap only asks for the states again; toggling takes another tap once the state is known.
    state_->loadChatStates();
    return;
  }
  tx::detach(toggleCourseChat(courseId, courseTitle), "course chat toggle");
}

// Both strings are taken by value: the coroutine is detached and can outlast the references its
// caller was given.
QCoro::Task<> TeacherDashboardPage::toggleCourseChat(QString courseId, QString courseTitle) {
  if (!state_->access().canManageCourseChat()) {
    snack(QStringLiteral("ليس لديك صلاحية إدارة محادثات المقررات"));
    co_return;
  }
  // A second tap during a running change is dropped. The test is per course, so the chats of other
  // courses can still be switched.
  if (state_->access().isTogglingChat(courseId)) co_return;
  // Read again here rather than passed in, because the optional is dereferenced below and must
  // hold a value at that point.
  const std::optional<bool> current = state_->access().chatEnabled(courseId);
  if (!current) {
    snack(QStringLiteral("تعذر قراءة إعدادات الدردشة لهذا المقرر. حدّث الصفحة أو تأكد من وجود سجل إعدادات للمقرر."));
    co_return;
  }
  // The target is fixed here and used for the texts, the icon, the colours and the write alike. A
  // chat that is open now gives open = false, so the dialog asks about locking and false is sent.
  const bool open = !*current;
  const QString verb = open ? QStringLiteral("فتح") : QStringLiteral("قفل");
  const QColor color = open ? PageKit::green : PageKit::red;

  const QString body = open ? QStringLiteral("سيتم فتح دردشة «") + courseTitle +
                                  QStringLiteral("» والسماح للطلاب بالمشاركة وفق صلاحياتهم.")
                            : QStringLiteral("سيتم قفل دردشة «") + courseTitle +
                                  QStringLiteral("» أمام الطلاب. ستبقى الرسائل السابقة محفوظة.");
  ConfirmSpec question{.name = QStringLiteral("chatToggleDialog"),
                       .title = verb + QStringLiteral(" دردشة المقرر؟"),
                       .text = body,
                       .confirmText = QStringLiteral("تأكيد ") + verb + QStringLiteral(" الدردشة"),
                       .confirmName = QStringLiteral("chatToggleConfirm"),
                       .icon = open ? AppIcon::LockOpen : AppIcon::Lock,
                       .iconColor = color,
                       .confirmColor = color,
                       .partNames = QStringLiteral("chatToggle")};
  const std::shared_ptr<TeacherHomeRepository> home = services_.get<TeacherHomeRepository>();
  // The reload step passes the value just written to noteChatEnabled instead of loading all chat
  // states again. The failure lead is empty, so the failure text stands alone. Named fields have
  // to stay in the order in which WriteSpec declares them, or this does not compile.
  WriteSpec write{
      .successText = {open ? QStringLiteral("تم فتح دردشة «") + courseTitle + QStringLiteral("» بنجاح.")
                           : QStringLiteral("تم قفل دردشة «") + courseTitle +
                                 QStringLiteral("». الرسائل السابقة محفوظة."),
                      open ? PageKit::green : kLockedGround},
      .failureLead = {QString(), PageKit::red},
      .reload = [this, courseId, open] { state_->access().noteChatEnabled(courseId, open); },
      .failureText = byFailureKind(
          {}, QStringLiteral("تعذر ") + verb + QStringLiteral(" الدردشة. تحقق من صلاحيات المعلم وإعدادات الصلاحيات.")),
      .row = {state_->access().chatToggles(), courseId},
      .confirm = std::move(question)};
  // The lambda is not a coroutine itself; it only makes the task when it is called. Its captures
  // live in the function object, so the repository is also handed to keepAlive to last as long as
  // the task.
  std::function<QCoro::Task<>()> change = [home, courseId, open] {
    return keepAlive(home, home->setCourseChatEnabled(courseId, open));
  };
  // Nothing of the page is used after this wait, so this coroutine needs no guard of its own.
  co_await runWrite(this, std::move(change), std::move(write));
}

// ---- sign-out -----------------------------------------------------------------------------------

QCoro::Task<> TeacherDashboardPage::signOut() {
  const std::shared_ptr<RoleRepository> auth = services_.get<RoleRepository>();
  // The button is looked up by its object name at any depth. findChild gives null if no widget has
  // that name, so a rename has to be made here too. No question is set, unlike for the chat
  // toggle, and the reload step leaves for the login route instead of reading data.
  WriteSpec write{.control = findChild<QWidget*>(QStringLiteral("signOutButton")),
                  .failureLead = QStringLiteral("تعذر تسجيل الخروج: "),
                  .reload = [this] { services_.router().go(QStringLiteral("/login")); }};
  // Holds the repository by value rather than through the page, so the call does not depend on the
  // home still being there.
  std::function<QCoro::Task<>()> change = [auth] { return keepAlive(auth, auth->signOut()); };
  co_await runWrite(this, std::move(change), std::move(write));
}
