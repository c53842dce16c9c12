/*
 * Decides who the user is and then keeps the data of that role's home. open() runs the decision;
 * its outcome sets the role and starts what follows from it: the figures and support feed for the
 * primary administrator, the keys and perhaps the feed for an assistant, or a refusal. Later reads
 * replace single fields and leave the others alone. The load handlers only store results; telling
 * the views is left to the callback each PageLoad was given, which emits changed().
 */
#include "app/features/admin/presentation/admin_dashboard_state.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_load.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_home_repository.h"
#include "app/features/admin/data/admin_home_rows.h"

#include <QGuiApplication>

using namespace adminhome;

// Holds the repositories by shared pointer, so that a running coroutine can keep one alive past
// this object. Four separate loads let a re-read of the keys or a recount run without disturbing
// the others.
AdminDashboardState::AdminDashboardState(AppServices& services, QWidget* page)
    : QObject(page),
      accounts_(services.get<AdminAccountsRepository>()),
      assistants_(services.get<AdminAssistantsRepository>()),
      home_(services.get<AdminHomeRepository>()),
      accessLoad_(new PageLoad(page, [this] { emit changed(); })),
      statisticsLoad_(new PageLoad(page, [this] { emit changed(); })),
      supportLoad_(new PageLoad(page, [this] { emit changed(); })),
      permissionsLoad_(new PageLoad(page, [this] { emit changed(); })) {
  // Each load still asks the page whether to apply, and goes with the state it applies to.
  for (PageLoad* load : {accessLoad_, statisticsLoad_, supportLoad_, permissionsLoad_}) load->setParent(this);
  // An assistant's keys are the primary administrator's to change at any time: coming back to the
  // client reads them again, so that a tile whose key was taken away goes without a refresh.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Before the decision is in, open() is still reading the keys itself. For a primary or refused
    // user rereadPermissions() returns at once.
    if (state == Qt::ApplicationActive && accessResolved_) rereadPermissions();
  });
}

// Reads the current key set on each call, so a re-read that takes the support key away changes the
// answer with it.
bool AdminDashboardState::mayWorkSupport() const {
  return accessResolved_ && (primary_ || (assistant_ && permissions_.contains(kSupportKey)));
}

QString AdminDashboardState::supportChannelName() const { return supportFeed_ ? supportFeed_->name() : QString(); }
int AdminDashboardState::supportCountsFinished() const { return supportLoad_->finishedCount(); }
int AdminDashboardState::permissionReadsFinished() const { return permissionsLoad_->finishedCount(); }

void AdminDashboardState::setCheckingAccount(bool on) {
  checkingAccount_ = on;
  emit changed();
}

void AdminDashboardState::setSigningOut(bool on) {
  signingOut_ = on;
  emit changed();
}

QCoro::Task<AccountCheck> AdminDashboardState::checkOldTeacherAccount() const {
  // Held here: the state may go with its page while the check runs.
  const std::shared_ptr<AdminAccountsRepository> repository = accounts_;
  // A failure is not caught here: it reaches whoever awaits the task.
  co_return readAccountCheck(co_await repository->checkOldTeacherAccount());
}

// ---- the access decision and the loads ----------------------------------------------------------

QCoro::Task<AdminDashboardState::Access> AdminDashboardState::decideAccess(
    std::shared_ptr<AdminAssistantsRepository> assistants) {
  // With both flags left false this is the refusal; no separate value marks it.
  Access access;
  // The primary administrator is asked for first and ends the decision, so the assistant's queries
  // are skipped for that account and the two flags are never both set.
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

// An exception from any of the decision's queries counts as a failed decision, even when it came
// from reading the keys of a confirmed assistant.
void AdminDashboardState::open() {
  accessLoad_->start<Access>(
      decideAccess(assistants_),
      [this](Access access) {
        accessResolved_ = true;
        if (access.primary) {
          primary_ = true;
          // Loading stays until the figures are in.
          loadStatistics();
          // Started beside the figures rather than after them, so a failed statistics load doesn't
          // hold back the support badge.
          followSupport();
        } else if (access.assistant) {
          assistant_ = true;
          permissions_ = std::move(access.keys);
          // An assistant has no figures to wait for, so loading ends with the decision.
          loading_ = false;
          if (permissions_.contains(kSupportKey)) followSupport();
        } else {
          loading_ = false;
          error_ = refusedText;
        }
      },
      [this](const std::exception& e) {
        // A failed decision is still a finished one: with neither role set, mayEnter() stays false
        // and refusal() gives this error's text in place of the standard one.
        accessResolved_ = true;
        loading_ = false;
        error_ = cleanError(e);
      });
}

// A user left without a role, by refusal or by a failed decision, passes both branches and nothing
// is loaded.
void AdminDashboardState::refresh() {
  if (!accessResolved_) return;
  if (assistant_) rereadPermissions();
  else if (primary_) loadStatistics();
}

void AdminDashboardState::rereadPermissions() {
  if (!assistant_) return;
  // The key set is replaced whole, so keys withdrawn since the last read disappear. The empty
  // failure handler is what keeps the old set when a read fails.
  permissionsLoad_->start<QSet<QString>>(
      assistants_->getMyPermissions(), [this](QSet<QString> keys) { permissions_ = std::move(keys); },
      [](const std::exception&) {});
}

void AdminDashboardState::loadStatistics() {
  loading_ = true;
  // The previous figures are left in place, which is how the statistics section tells a first load
  // from a repeat.
  error_.reset();
  statisticsLoad_->start<QMap<QString, int>>(
      accounts_->getDashboardStatistics(),
      [this](QMap<QString, int> figures) {
        statistics_ = std::move(figures);
        loading_ = false;
      },
      [this](const std::exception& e) {
        // The figures shown before stay.
        error_ = cleanError(e);
        loading_ = false;
      });
}

void AdminDashboardState::recountSupport() {
  supportLoad_->start<int>(
      home_->getUnreadSupportCount(), [this](int count) { unreadSupport_ = count; },
      [](const std::exception& e) {
        // The failure goes to the log alone; the badge keeps its last count and error_ stays
        // untouched.
        qCDebug(lcAdminHome).noquote() << QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: ") +
                                              AppErrorMessage::safeMessage(e);
      });
}

void AdminDashboardState::followSupport() {
  recountSupport();
  // The feed is held by a QPointer, so this test is also false once the subscription object has
  // been destroyed, and a new one is then made.
  if (supportFeed_) return;
  supportFeed_ = home_->subscribeToSupportMessages(this, [this](const AdminSupportMessageRow& row) {
    // Messages from other senders neither start a recount nor raise the signal.
    if (row.senderRole() != QLatin1String("teacher")) return;
    recountSupport();
    // Goes out while the recount is still running, so a slot reading unreadSupportCount() here may
    // see the old number.
    emit supportMessageArrived();
  });
}
