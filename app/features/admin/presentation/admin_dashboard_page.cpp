/*
 * Builds the administration home and switches it between a spinner while access is undecided, a
 * refusal, and the scrolled sections. AdminDashboardState holds what is known; its changed signal
 * runs render(), which reads the state afresh and hands it to the bar and the sections. Signals of
 * the sections come back to this page, which turns them into a refresh, a pushed page or a
 * detached coroutine. Coroutines that go on with the page after a wait of their own test a
 * QPointer first.
 */
#include "app/features/admin/presentation/admin_dashboard_page.h"

#include "app/core/data/role_repository.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/presentation/admin_account_check_dialog.h"
#include "app/features/admin/presentation/admin_dashboard_state.h"
#include "app/features/admin/presentation/admin_home_sections.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace adminhome;

// ---- opening and closing ----------------------------------------------------------------------

AdminDashboardPage::AdminDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), state_(new AdminDashboardState(services, this)) {
  setObjectName(QStringLiteral("AdminDashboardPage"));
  // The widgets come first because render() writes to them. The signals are connected before
  // open(), so a change reported during it is not missed, and the render() at the end draws the
  // starting state even if none was reported.
  buildView();
  PageKit::addPullToRefresh(this, [this] { state_->refresh(); });
  connect(state_, &AdminDashboardState::changed, this, &AdminDashboardPage::render);
  connect(state_, &AdminDashboardState::supportMessageArrived, this,
          [this] { tx::SnackBar::show(this, liveSupportText); });
  state_->open();
  render();
}

// Deletes the children from the last added to the first. state_ is created in the initializer
// list, before the widgets, so it is the last to go; the list is read anew on each turn because a
// deletion changes it.
AdminDashboardPage::~AdminDashboardPage() {
  // The widgets go while the state their signals' handlers read is still there.
  while (!children().isEmpty()) delete children().constLast();
}

// ---- the screen -------------------------------------------------------------------------------

void AdminDashboardPage::buildView() {
  setProperty("page", true);
  // Without this attribute a QWidget subclass does not paint the background a style sheet gives
  // it.
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AdminHomeBar(this);
  outer->addWidget(bar_);

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("adminHomeStack"));
  // Added first, so the stack shows the spinner until render() picks a view.
  deciding_ = PageKit::spinner(stack_);
  stack_->addWidget(deciding_);
  refused_ = new AdminRefusedView(stack_);
  stack_->addWidget(refused_);

  scroll_ = new QScrollArea(stack_);
  scroll_->setObjectName(QStringLiteral("adminHomeScroll"));
  // The content takes the width of the viewport. As the horizontal bar is switched off, a section
  // wider than that could not be scrolled into view.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column goes into the scroll area while it is empty and is filled there (a styled widget
  // moved to another parent is styled again).
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("adminHomeContent"));
  content->setProperty("scrollBody", true);
  scroll_->setWidget(content);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(28, 22, 28, 22);
  column_->setSpacing(16);

  // The sections get a function and not a number, so they can ask for the width of the moment
  // after the window has been resized.
  const auto width = [this] { return bodyWidth(); };
  welcome_ = new AdminWelcomeSection(content);
  column_->addWidget(welcome_);
  overviewHeading_ =
      sectionHeading(content, QStringLiteral("overviewHeading"), AppIcon::Sparkle, PageKit::blue,
                     QStringLiteral("نظرة عامة"), QStringLiteral("ملخص سريع لمكونات المنصة وحساباتها"));
  column_->addWidget(overviewHeading_);
  figures_ = new AdminStatisticsSection(content, width);
  column_->addWidget(figures_);
  management_ = new AdminManagementSection(content, width);
  column_->addWidget(management_);
  tools_ = new AdminToolsSection(content);
  column_->addWidget(tools_);
  column_->addWidget(homeFooter(content));
  column_->addStretch();

  // The viewport is watched rather than the page because its width already leaves out the vertical
  // scroll bar. This comes after column_ and welcome_ are made, since fitToWidth() uses both.
  scroll_->viewport()->installEventFilter(this);
  stack_->addWidget(scroll_);
  outer->addWidget(stack_, 1);
  connectSections();
}

void AdminDashboardPage::connectSections() {
  connect(bar_, &AdminHomeBar::supportRequested, this,
          [this] { tx::detach(openAdminSupport(), "administrator support"); });
  connect(bar_, &AdminHomeBar::refreshRequested, this, [this] { state_->refresh(); });
  connect(bar_, &AdminHomeBar::signOutRequested, this, [this] { tx::detach(signOut(), "administrator sign-out"); });
  // The refusal offers sign-out as well, so an account that may not enter can still leave.
  connect(refused_, &AdminRefusedView::signOutRequested, this,
          [this] { tx::detach(signOut(), "administrator sign-out"); });
  connect(welcome_, &AdminWelcomeSection::routeRequested, this, &AdminDashboardPage::open);
  connect(figures_, &AdminStatisticsSection::retryRequested, this, [this] { state_->refresh(); });
  connect(figures_, &AdminStatisticsSection::routeRequested, this, &AdminDashboardPage::open);
  connect(management_, &AdminManagementSection::routeRequested, this, [this](const QString& route) {
    // An empty route from this section stands for support, which openAdminSupport() pushes as a
    // page and follows with a new count of messages.
    if (route.isEmpty()) tx::detach(openAdminSupport(), "administrator support");
    else open(route);
  });
  connect(tools_, &AdminToolsSection::checkRequested, this,
          [this] { tx::detach(checkOldTeacherAccount(), "legacy teacher account check"); });
}

// Falls back to the page's own width as long as there is no scroll area.
int AdminDashboardPage::bodyWidth() const { return scroll_ ? scroll_->viewport()->width() : width(); }

// Only listens: the event goes on to the base class, so the viewport still handles its resize.
bool AdminDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) fitToWidth();
  return QWidget::eventFilter(watched, event);
}

// Replaces the side margins set in buildView() with ones that depend on the width; the 22 above
// and below is the same in both places and has to be changed in both.
void AdminDashboardPage::fitToWidth() {
  const int w = bodyWidth();
  const int side = sideMargin(w);
  column_->setContentsMargins(side, 22, side, 22);
  welcome_->fitTo(w);
}

// Chooses the view, then fills it, and can be called at any time after buildView(). Undecided
// access is tested before refusal, so an account still being checked sees the spinner and not a
// refusal.
void AdminDashboardPage::render() {
  const AdminDashboardState& state = *state_;
  if (!state.isAccessResolved()) {
    stack_->setCurrentWidget(deciding_);
  } else if (!state.mayEnter()) {
    refused_->setReason(state.refusal());
    stack_->setCurrentWidget(refused_);
  } else {
    stack_->setCurrentWidget(scroll_);
  }
  // Done before the return below, so the bar also follows loading and sign-out while the spinner
  // or the refusal is shown.
  bar_->showState(state.mayWorkSupport(), state.unreadSupportCount(), state.isLoading(), state.isSigningOut());
  if (!state.mayEnter()) return;

  // The role's sections.
  const bool primary = state.isPrimaryAdmin();
  // The primary administrator gets the overview, the figures and the tools; others see only the
  // welcome and management sections, which are given their permissions.
  welcome_->showFor(primary, state.permissions());
  overviewHeading_->setVisible(primary);
  figures_->setVisible(primary);
  tools_->setVisible(primary);
  management_->showFor(primary, state.permissions());
  tools_->showChecking(state.isCheckingAccount());
  if (primary) figures_->showState(state.statistics(), state.isLoading(), state.error());
}

// ---- where the home leads ---------------------------------------------------------------------

void AdminDashboardPage::open(const QString& route) { tx::detach(pushRoute(route), "administration page"); }

// The route is taken by value because the caller's string may be gone before the push ends.
QCoro::Task<> AdminDashboardPage::pushRoute(QString route) {
  const QPointer<AdminDashboardPage> self(this);
  // The page goes over the home; the route's guard checks an assistant's key once more.
  tx::Router& router = services_.router();
  co_await router.push(route);
  // A key taken away meanwhile (the page may just have been refused) takes its tile with it.
  if (self) state_->rereadPermissions();
}

QCoro::Task<> AdminDashboardPage::openAdminSupport() {
  const QPointer<AdminDashboardPage> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  // Outside a navigator there is nowhere to put the page, so none is created.
  if (!navigator) co_return;
  QWidget* page = services_.page(routes::AdminSupport{}, navigator);
  co_await navigator->push(page);
  if (!self) co_return;
  // Messages may have been read while support was open, so the count on the bar is taken again.
  state_->recountSupport();
}

QCoro::Task<> AdminDashboardPage::signOut() {
  // Both the bar and the refusal can ask for sign-out; a request made during a running one ends
  // here.
  if (state_->isSigningOut()) co_return;
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تسجيل الخروج: ");
  spec.failureText = cleanError;
  spec.running = [this](bool on) { state_->setSigningOut(on); };
  // There is no list to show again after a sign-out, so the reload step leads to the login page
  // instead.
  spec.reload = [this] { services_.router().go(QStringLiteral("/login")); };
  // The change captures the repository and not the page, so it does not depend on the home still
  // being there.
  std::function<QCoro::Task<>()> change = [roles = services_.get<RoleRepository>()] {
    return keepAlive(roles, roles->signOut());
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Runs one check at a time: the flag is set before the request and cleared only after the result
// dialog is closed or the failure has been shown.
QCoro::Task<> AdminDashboardPage::checkOldTeacherAccount() {
  if (state_->isCheckingAccount()) co_return;
  const QPointer<AdminDashboardPage> self(this);
  state_->setCheckingAccount(true);
  std::optional<AccountCheck> reply;
  QString failure;
  // C++ allows no co_await inside a catch block, so the failure is kept as text and the outcome is
  // handled below, where an empty reply means the check failed.
  try {
    reply = co_await state_->checkOldTeacherAccount();
  } catch (const std::exception& e) {
    failure = cleanError(e);
  }
  // If the page is gone, so is state_, and the flag needs no clearing.
  if (!self) co_return;
  if (reply) {
    const QPointer<QDialog> dialog = makeAccountCheckDialog(this, *reply);
    co_await tx::openDialog(dialog);
    if (!self) co_return;
  } else {
    tx::SnackBar::show(this, QStringLiteral("تعذر فحص الحساب: ") + failure);
  }
  state_->setCheckingAccount(false);
}
