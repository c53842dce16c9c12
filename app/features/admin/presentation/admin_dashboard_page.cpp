#include "app/features/admin/presentation/admin_dashboard_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/role_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_home_repository.h"
#include "app/features/admin/data/admin_home_rows.h"
#include "app/features/admin/presentation/admin_account_check_dialog.h"
#include "app/features/admin/presentation/admin_home_sections.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace adminhome;

// What the page knows and the loads that bring it: who the user is, the figures, the unread
// support count and its live feed. Every load ends in the page's render.
struct AdminDashboardPage::State {
  struct Access {
    bool primary = false;
    bool assistant = false;
    QSet<QString> keys;
  };

  State(AdminDashboardPage* page, AppServices& services)
      : page(page),
        accounts(services.get<AdminAccountsRepository>()),
        assistants(services.get<AdminAssistantsRepository>()),
        home(services.get<AdminHomeRepository>()),
        accessLoad(new PageLoad(page, [page] { page->render(); })),
        statisticsLoad(new PageLoad(page, [page] { page->render(); })),
        supportLoad(new PageLoad(page, [page] { page->render(); })),
        permissionsLoad(new PageLoad(page, [page] { page->render(); })) {}

  static QCoro::Task<Access> decideAccess(std::shared_ptr<AdminAssistantsRepository> assistants);
  void initialize();
  void refresh();
  // An assistant's keys, read again (nothing for the primary administrator).
  void rereadPermissions();
  void loadStatistics();
  void loadUnreadSupport();
  // The unread count, then the live feed of new teacher messages.
  void followSupport();

  AdminDashboardPage* page;
  std::shared_ptr<AdminAccountsRepository> accounts;
  std::shared_ptr<AdminAssistantsRepository> assistants;
  std::shared_ptr<AdminHomeRepository> home;

  bool accessResolved = false;
  bool primary = false;
  bool assistant = false;
  QSet<QString> permissions;
  QMap<QString, int> statistics;
  bool loading = true;
  bool checkingAccount = false;
  bool signingOut = false;
  std::optional<QString> error;
  int unreadSupport = 0;
  QPointer<ChannelSubscription> supportFeed;

  PageLoad* accessLoad;
  PageLoad* statisticsLoad;
  PageLoad* supportLoad;
  PageLoad* permissionsLoad;

  // ---- the screen
  AdminHomeBar* bar = nullptr;
  QStackedWidget* stack = nullptr;
  QWidget* deciding = nullptr;
  AdminRefusedView* refused = nullptr;
  QScrollArea* scroll = nullptr;
  QVBoxLayout* column = nullptr;
  AdminWelcomeSection* welcome = nullptr;
  QWidget* overviewHeading = nullptr;
  AdminStatisticsSection* figures = nullptr;
  AdminManagementSection* management = nullptr;
  AdminToolsSection* tools = nullptr;
};

// ---- opening and closing ----------------------------------------------------------------------

AdminDashboardPage::AdminDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      state_(std::make_unique<State>(this, services)) {
  setObjectName(QStringLiteral("AdminDashboardPage"));
  buildView();
  PageKit::addPullToRefresh(this, [this] { state_->refresh(); });
  // An assistant's keys are the primary administrator's to change at any time: coming back to the
  // client reads them again, so that a tile whose key was taken away goes without a refresh.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && state_->accessResolved) state_->rereadPermissions();
  });
  state_->initialize();
  render();
}

AdminDashboardPage::~AdminDashboardPage() {
  // The widgets go while the state their signals' handlers read is still there.
  while (!children().isEmpty()) delete children().constLast();
}

bool AdminDashboardPage::isAccessResolved() const { return state_->accessResolved; }
bool AdminDashboardPage::isPrimaryAdmin() const { return state_->primary; }
bool AdminDashboardPage::isAssistant() const { return state_->assistant; }
const QSet<QString>& AdminDashboardPage::permissions() const { return state_->permissions; }
const QMap<QString, int>& AdminDashboardPage::statistics() const { return state_->statistics; }
bool AdminDashboardPage::isLoading() const { return state_->loading; }
const std::optional<QString>& AdminDashboardPage::error() const { return state_->error; }
int AdminDashboardPage::unreadSupportCount() const { return state_->unreadSupport; }
bool AdminDashboardPage::isCheckingAccount() const { return state_->checkingAccount; }
bool AdminDashboardPage::isSigningOut() const { return state_->signingOut; }

QString AdminDashboardPage::supportChannelName() const {
  return state_->supportFeed ? state_->supportFeed->name() : QString();
}
int AdminDashboardPage::supportCountsFinished() const { return state_->supportLoad->finishedCount(); }
int AdminDashboardPage::permissionReadsFinished() const { return state_->permissionsLoad->finishedCount(); }

// ---- the screen -------------------------------------------------------------------------------

void AdminDashboardPage::buildView() {
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  state_->bar = new AdminHomeBar(this);
  outer->addWidget(state_->bar);

  state_->stack = new QStackedWidget(this);
  state_->stack->setObjectName(QStringLiteral("adminHomeStack"));
  state_->deciding = PageKit::spinner(state_->stack);
  state_->stack->addWidget(state_->deciding);
  state_->refused = new AdminRefusedView(state_->stack);
  state_->stack->addWidget(state_->refused);

  state_->scroll = new QScrollArea(state_->stack);
  state_->scroll->setObjectName(QStringLiteral("adminHomeScroll"));
  state_->scroll->setWidgetResizable(true);
  state_->scroll->setFrameShape(QFrame::NoFrame);
  state_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column goes into the scroll area while it is empty and is filled there (a styled widget
  // moved to another parent is styled again).
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("adminHomeContent"));
  content->setProperty("scrollBody", true);
  state_->scroll->setWidget(content);
  state_->column = new QVBoxLayout(content);
  state_->column->setContentsMargins(28, 22, 28, 22);
  state_->column->setSpacing(16);

  const auto width = [this] { return bodyWidth(); };
  state_->welcome = new AdminWelcomeSection(content);
  state_->column->addWidget(state_->welcome);
  state_->overviewHeading =
      sectionHeading(content, QStringLiteral("overviewHeading"), AppIcon::Sparkle, PageKit::blue,
                     QStringLiteral("نظرة عامة"), QStringLiteral("ملخص سريع لمكونات المنصة وحساباتها"));
  state_->column->addWidget(state_->overviewHeading);
  state_->figures = new AdminStatisticsSection(content, width);
  state_->column->addWidget(state_->figures);
  state_->management = new AdminManagementSection(content, width);
  state_->column->addWidget(state_->management);
  state_->tools = new AdminToolsSection(content);
  state_->column->addWidget(state_->tools);
  state_->column->addWidget(homeFooter(content));
  state_->column->addStretch();

  state_->scroll->viewport()->installEventFilter(this);
  state_->stack->addWidget(state_->scroll);
  outer->addWidget(state_->stack, 1);
  connectSections();
}

void AdminDashboardPage::connectSections() {
  connect(state_->bar, &AdminHomeBar::supportRequested, this,
          [this] { tx::detach(openAdminSupport(), "administrator support"); });
  connect(state_->bar, &AdminHomeBar::refreshRequested, this, [this] { state_->refresh(); });
  connect(state_->bar, &AdminHomeBar::signOutRequested, this, [this] { tx::detach(signOut(), "administrator sign-out"); });
  connect(state_->refused, &AdminRefusedView::signOutRequested, this,
          [this] { tx::detach(signOut(), "administrator sign-out"); });
  connect(state_->welcome, &AdminWelcomeSection::routeRequested, this, &AdminDashboardPage::open);
  connect(state_->figures, &AdminStatisticsSection::retryRequested, this, [this] { state_->refresh(); });
  connect(state_->figures, &AdminStatisticsSection::routeRequested, this, &AdminDashboardPage::open);
  connect(state_->management, &AdminManagementSection::routeRequested, this, [this](const QString& route) {
    if (route.isEmpty()) tx::detach(openAdminSupport(), "administrator support");
    else open(route);
  });
  connect(state_->tools, &AdminToolsSection::checkRequested, this,
          [this] { tx::detach(checkOldTeacherAccount(), "legacy teacher account check"); });
}

int AdminDashboardPage::bodyWidth() const { return state_->scroll ? state_->scroll->viewport()->width() : width(); }

bool AdminDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  if (state_->scroll && watched == state_->scroll->viewport() && event->type() == QEvent::Resize) fitToWidth();
  return QWidget::eventFilter(watched, event);
}

void AdminDashboardPage::fitToWidth() {
  const int w = bodyWidth();
  const int side = sideMargin(w);
  state_->column->setContentsMargins(side, 22, side, 22);
  state_->welcome->fitTo(w);
}

void AdminDashboardPage::render() {
  const bool shown = state_->accessResolved && (state_->primary || state_->assistant);
  if (!state_->accessResolved) {
    state_->stack->setCurrentWidget(state_->deciding);
  } else if (!shown) {
    state_->refused->setReason(state_->error.value_or(refusedText));
    state_->stack->setCurrentWidget(state_->refused);
  } else {
    state_->stack->setCurrentWidget(state_->scroll);
  }
  const bool mayWorkSupport =
      state_->accessResolved && (state_->primary || (state_->assistant && state_->permissions.contains(kSupportKey)));
  state_->bar->showState(mayWorkSupport, state_->unreadSupport, state_->loading, state_->signingOut);
  if (!shown) return;

  // The role's sections.
  state_->welcome->showFor(state_->primary, state_->permissions);
  state_->overviewHeading->setVisible(state_->primary);
  state_->figures->setVisible(state_->primary);
  state_->tools->setVisible(state_->primary);
  state_->management->showFor(state_->primary, state_->permissions);
  state_->tools->showChecking(state_->checkingAccount);
  if (state_->primary) state_->figures->showState(state_->statistics, state_->loading, state_->error);
}

// ---- the access decision and the loads ----------------------------------------------------------

QCoro::Task<AdminDashboardPage::State::Access> AdminDashboardPage::State::decideAccess(
    std::shared_ptr<AdminAssistantsRepository> assistants) {
  Access access;
  if (co_await assistants->isPrimaryAdmin()) {
    access.primary = true;
    co_return access;
  }
  if (co_await assistants->isAssistant()) {
    access.assistant = true;
    access.keys = co_await assistants->getMyPermissions();
  }
  co_return access;
}

void AdminDashboardPage::State::initialize() {
  accessLoad->start<Access>(
      decideAccess(assistants),
      [this](Access access) {
        accessResolved = true;
        if (access.primary) {
          primary = true;
          // Loading stays until the figures are in.
          loadStatistics();
          followSupport();
        } else if (access.assistant) {
          assistant = true;
          permissions = std::move(access.keys);
          loading = false;
          if (permissions.contains(kSupportKey)) followSupport();
        } else {
          loading = false;
          error = refusedText;
        }
      },
      [this](const std::exception& e) {
        accessResolved = true;
        loading = false;
        error = cleanError(e);
      });
}



void AdminDashboardPage::State::refresh() {
  if (!accessResolved) return;
  if (assistant) rereadPermissions();
  else if (primary) loadStatistics();
}

void AdminDashboardPage::State::rereadPermissions() {
  if (!assistant) return;
  // A failed re-read keeps the keys shown.
  permissionsLoad->start<QSet<QString>>(
      assistants->getMyPermissions(), [this](QSet<QString> keys) { permissions = std::move(keys); },
      [](const std::exception&) {});
}

void AdminDashboardPage::State::loadStatistics() {
  loading = true;
  error.reset();
  statisticsLoad->start<QMap<QString, int>>(
      accounts->getDashboardStatistics(),
      [this](QMap<QString, int> figures) {
        statistics = std::move(figures);
        loading = false;
      },
      [this](const std::exception& e) {
        // The figures shown before stay.
        error = cleanError(e);
        loading = false;
      });
}

void AdminDashboardPage::State::loadUnreadSupport() {
  supportLoad->start<int>(
      home->getUnreadSupportCount(), [this](int count) { unreadSupport = count; },
      [](const std::exception& e) {
        qCDebug(lcAdminHome).noquote() << QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: ") +
                                              AppErrorMessage::safeMessage(e);
      });
}

void AdminDashboardPage::State::followSupport() {
  loadUnreadSupport();
  if (supportFeed) return;
  supportFeed = home->subscribeToSupportMessages(page, [this](const AdminSupportMessageRow& row) {
    if (row.senderRole() != QLatin1String("teacher")) return;
    loadUnreadSupport();
    tx::SnackBar::show(page, liveSupportText);
  });
}

// ---- where the home leads ---------------------------------------------------------------------

void AdminDashboardPage::open(const QString& route) { tx::detach(pushRoute(route), "administration page"); }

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
  if (!navigator) co_return;
  QWidget* page = services_.page(routes::AdminSupport{}, navigator);
  co_await navigator->push(page);
  if (!self) co_return;
  state_->loadUnreadSupport();
}

QCoro::Task<> AdminDashboardPage::signOut() {
  if (state_->signingOut) co_return;
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تسجيل الخروج: ");
  spec.failureText = cleanError;
  spec.running = [this](bool on) {
    state_->signingOut = on;
    render();
  };
  spec.reload = [this] { services_.router().go(QStringLiteral("/login")); };
  std::function<QCoro::Task<>()> change = [roles = services_.get<RoleRepository>()] {
    return keepAlive(roles, roles->signOut());
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> AdminDashboardPage::checkOldTeacherAccount() {
  if (state_->checkingAccount) co_return;
  const QPointer<AdminDashboardPage> self(this);
  state_->checkingAccount = true;
  render();
  const std::shared_ptr<AdminAccountsRepository> repository = state_->accounts;
  std::optional<AccountCheck> reply;
  QString failure;
  try {
    reply = readAccountCheck(co_await repository->checkOldTeacherAccount());
  } catch (const std::exception& e) {
    failure = cleanError(e);
  }
  if (!self) co_return;
  if (reply) {
    const QPointer<QDialog> dialog = makeAccountCheckDialog(this, *reply);
    co_await tx::openDialog(dialog);
    if (!self) co_return;
  } else {
    tx::SnackBar::show(this, QStringLiteral("تعذر فحص الحساب: ") + failure);
  }
  state_->checkingAccount = false;
  render();
}
