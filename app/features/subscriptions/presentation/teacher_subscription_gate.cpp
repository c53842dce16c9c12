/*
 * Keeps a teacher page behind a subscription check, and shows a blocked screen with loading,
 * unavailable, unauthorized and expired views while the tools are closed. The first show starts a
 * check and a repeating timer; each result goes through checkAccess into setState, and render then
 * brings the widgets in line with the stored state. The page is either built when access opens and
 * deleted when it closes, or handed over once and merely hidden. Fields that render reads, such as
 * the error text and the time of the last check, must be set before setState is called.
 */
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/data/role_repository.h"
#include "app/features/subscriptions/data/subscription_repository.h"
#include "app/features/subscriptions/presentation/teacher_subscription_renewal_page.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcGate, "talvorix.subscriptions.gate")
using P = PageKit;

QLabel* gateCentredText(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold,
                        const QColor& color = {}) {
  QLabel* label = P::label(parent, text, name, pixelSize, bold, color);
  // Centred and wrapped, so that a long sentence grows downwards within the block's width.
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}
}  // namespace

// With a builder, the page does not exist until a check finds access, so nothing in it runs or
// loads before that. It is deleted again when access closes.
TeacherSubscriptionGate::TeacherSubscriptionGate(AppServices& services, Builder build, QWidget* parent)
    : TeacherSubscriptionGate(services, std::move(build), nullptr, parent) {}

// A page handed over ready-made comes without a builder, which is how render knows to hide it
// rather than delete it when the tools close.
TeacherSubscriptionGate::TeacherSubscriptionGate(AppServices& services, QWidget* child, QWidget* parent)
    : TeacherSubscriptionGate(services, Builder(), child, parent) {}

TeacherSubscriptionGate::TeacherSubscriptionGate(AppServices& services, const KeptScreen& screen, QWidget* parent)
    : TeacherSubscriptionGate(services, Builder(), nullptr, parent) {
  // The page is made here rather than in the delegated constructor's arguments because it needs
  // screens_ as its parent, and that exists only once the delegated constructor is done. Without a
  // maker, or when it returns null, the gate has no page to open.
  if (!screen.make) return;
  child_ = screen.make(screens_);
  if (!child_) return;
  addChildScreen();
  // The delegated constructor rendered before there was a page, so the screen is brought up to
  // date once more.
  render();
}

TeacherSubscriptionGate::TeacherSubscriptionGate(AppServices& services, Builder build, QWidget* child, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository_(services.get<SubscriptionRepository>()),
      build_(std::move(build)),
      child_(child) {
  setObjectName(QStringLiteral("TeacherSubscriptionGate"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  screens_ = new QStackedWidget(this);
  screens_->setObjectName(QStringLiteral("subscriptionGateScreens"));
  layout->addWidget(screens_);
  // Must come before addChildScreen, which raises blocked_, and before render, which uses the
  // views and labels made here.
  buildBlockedScreen();
  if (child_) addChildScreen();
  // Made before the timer is wired, since each tick asks it whether a check is running. The timer
  // itself stays stopped until the gate is first shown.
  checks_ = new PageLoad(this);
  recheckTimer_ = new QTimer(this);
  recheckTimer_->setObjectName(QStringLiteral("subscriptionRecheckTimer"));
  connect(recheckTimer_, &QTimer::timeout, this, [this] {
    // A check on its way answers soon enough; a tick now would only overtake it.
    if (!checks_->isBusy()) checkAccess(false);
  });
  render();
}

TeacherSubscriptionGate::~TeacherSubscriptionGate() = default;

QWidget* TeacherSubscriptionGate::child() const { return child_.data(); }

bool TeacherSubscriptionGate::isChecking() const { return checks_->isBusy(); }

void TeacherSubscriptionGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event comes each time the gate appears, for instance after it was hidden. Without this
  // guard every return would restart the timer's period and start one more check.
  if (started_) return;
  // The first check waits until the gate is on screen; from then on the timer runs until it goes.
  started_ = true;
  recheckTimer_->start(tx::scaled(recheckPeriod));
  checkAccess();
}

// The page comes before the blocked screen among the gate's children, so that a look-up by name
// (the app bar's title and back button, say) finds the page's own widget first.
void TeacherSubscriptionGate::addChildScreen() {
  screens_->addWidget(child_);
  // raise() moves the blocked screen to the end of the stack widget's children; it does not change
  // which screen is current.
  blocked_->raise();
}

// ---- the blocked screen -------------------------------------------------------------------------

QWidget* TeacherSubscriptionGate::centredBlock(const QString& name) {
  // Makes one page of views_ with a column held in its middle by equal stretches above and below.
  // The inner block is returned, as that is where callers add widgets; they reach the page itself
  // through block->parentWidget(). views_ must already exist.
  auto* view = new QWidget(views_);
  view->setObjectName(name);
  auto* outer = new QVBoxLayout(view);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  auto* block = new QWidget(view);
  block->setObjectName(name + QStringLiteral("Block"));
  // Wide enough that the headings keep to one line or two whole ones.
  block->setMinimumWidth(440);
  block->setMaximumWidth(520);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  outer->addWidget(block, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  views_->addWidget(view);
  return block;
}

QVBoxLayout* TeacherSubscriptionGate::headedBlock(const QString& stem, QWidget*& view, const QString& iconKey,
                                                  AppIcon icon, const QColor& color, const QString& title) {
  // The stem names the parts: "subscriptionExpired" gives subscriptionExpiredView,
  // subscriptionExpiredViewBlock, subscriptionExpiredIcon and subscriptionExpiredTitle. The page
  // goes out through `view` for render to switch to, while the returned column lets the caller add
  // below the heading.
  QWidget* block = centredBlock(stem + QStringLiteral("View"));
  view = block->parentWidget();
  // The cast holds because centredBlock gives its block a QVBoxLayout; another layout there would
  // break it, here and in the loading view.
  auto* column = static_cast<QVBoxLayout*>(block->layout());
  column->addWidget(P::icon(block, iconKey, icon, color, 72, stem + QStringLiteral("Icon")), 0, Qt::AlignHCenter);
  column->addWidget(gateCentredText(block, title, stem + QStringLiteral("Title"), 20, true));
  return column;
}

// Builds all four views once and keeps them; render later switches between them and fills in the
// changing texts. No state is read here.
void TeacherSubscriptionGate::buildBlockedScreen() {
  blocked_ = new QWidget(screens_);
  const QColor ink = blocked_->palette().color(QPalette::WindowText);
  QToolButton* support = barButton(blocked_, AppIcon::Headset, ink, QStringLiteral("الدعم الفني"),
                                   QStringLiteral("subscriptionSupportButton"));
  // The slot returns at once and the coroutine runs on detached, so the click does not wait for
  // the support page to close.
  connect(support, &QToolButton::clicked, this, [this] { tx::detach(openSupport(), "subscription support"); });
  QToolButton* leave = barButton(blocked_, AppIcon::Logout, ink, QStringLiteral("تسجيل الخروج"),
                                 QStringLiteral("subscriptionBarSignOutButton"));
  connect(leave, &QToolButton::clicked, this, [this] { tx::detach(signOut(), "subscription sign-out"); });
  QVBoxLayout* host = framePage(blocked_, {.name = QStringLiteral("subscriptionBlockedScreen"),
                                           .title = QStringLiteral("اشتراك المعلم"),
                                           .actions = {support, leave}})
                          .host;
  // Needed before the first centredBlock call, which puts its page into this stack.
  views_ = new QStackedWidget(blocked_);
  views_->setObjectName(QStringLiteral("subscriptionGateViews"));
  host->addWidget(views_, 1);
  const QColor primary = palette().color(QPalette::Highlight);

  QWidget* loading = centredBlock(QStringLiteral("subscriptionLoadingView"));
  loadingView_ = loading->parentWidget();
  auto* loadingColumn = static_cast<QVBoxLayout*>(loading->layout());
  loadingColumn->addWidget(new BusyIndicator(40, 4, loading), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(gateCentredText(loading, QStringLiteral("جارٍ التحقق من اشتراكك..."),
                                           QStringLiteral("subscriptionLoadingText"), 16, false));

  QVBoxLayout* unavailableColumn =
      headedBlock(QStringLiteral("subscriptionUnavailable"), unavailableView_, QStringLiteral("wifi_off"),
                  AppIcon::WifiOff, P::orange, QStringLiteral("تعذر التحقق من الاشتراك"));
  QWidget* unavailable = unavailableColumn->parentWidget();
  unavailableColumn->addWidget(gateCentredText(
      unavailable,
      QStringLiteral("لم نتمكن من الاتصال بقاعدة البيانات. الأدوات محمية مؤقتًا، ولم نعتبر اشتراكك منتهيًا."),
      QStringLiteral("subscriptionUnavailableText"), 15, false));
  // Starts empty; render fills it from errorText_ and hides it when there is nothing to say.
  errorLabel_ = gateCentredText(unavailable, {}, QStringLiteral("subscriptionErrorText"), 12, false, P::grey);
  unavailableColumn->addWidget(errorLabel_);
  auto* retry = new IconButton(QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                               QStringLiteral("subscriptionRetryButton"), unavailable);
  connect(retry, &QPushButton::clicked, this, [this] { checkAccess(); });
  unavailableColumn->addWidget(retry, 0, Qt::AlignHCenter);

  QVBoxLayout* unauthorizedColumn =
      headedBlock(QStringLiteral("subscriptionUnauthorized"), unauthorizedView_, QStringLiteral("lock"), AppIcon::Lock,
                  P::red, QStringLiteral("لا يمكن فتح أدوات المعلم بهذا الحساب"));
  QWidget* unauthorized = unauthorizedColumn->parentWidget();
  auto* signOutButton = new IconButton(QStringLiteral("تسجيل الخروج"), AppIcon::Logout,
                                       QStringLiteral("subscriptionSignOutButton"), unauthorized);
  // Another check would not help an account of the wrong kind, so this view offers sign-out
  // instead of a retry.
  connect(signOutButton, &QPushButton::clicked, this, [this] { tx::detach(signOut(), "subscription sign-out"); });
  unauthorizedColumn->addWidget(signOutButton, 0, Qt::AlignHCenter);

  QVBoxLayout* expiredColumn =
      headedBlock(QStringLiteral("subscriptionExpired"), expiredView_, QStringLiteral("card_membership"),
                  AppIcon::Badge, primary, QStringLiteral("يلزم اشتراك ساري لاستخدام أدوات المعلم"));
  QWidget* expired = expiredColumn->parentWidget();
  expiredColumn->addWidget(gateCentredText(expired, QStringLiteral("لا يوجد اشتراك ساري مرتبط بحسابك حاليًا."),
                                           QStringLiteral("subscriptionExpiredText"), 15, false));
  // A request already sent: the teacher waits for the administration rather than asking again.
  pendingNote_ = new QFrame(expired);
  pendingNote_->setObjectName(QStringLiteral("subscriptionPendingNote"));
  pendingNote_->setProperty("card", true);
  pendingNote_->setFrameShape(QFrame::StyledPanel);
  auto* pendingRow = new QHBoxLayout(pendingNote_);
  pendingRow->setContentsMargins(14, 12, 14, 12);
  pendingRow->setSpacing(12);
  pendingRow->addWidget(P::icon(pendingNote_, QStringLiteral("hourglass"), AppIcon::Hourglass, P::amber, 28),
                        0, Qt::AlignTop);
  auto* pendingTexts = new QVBoxLayout;
  pendingTexts->setSpacing(4);
  QLabel* pendingTitle = P::label(pendingNote_, renewalPendingTitle, QStringLiteral("subscriptionPendingTitle"), 15, true);
  pendingTitle->setWordWrap(true);
  pendingTexts->addWidget(pendingTitle);
  QLabel* pendingLine = P::label(pendingNote_, QStringLiteral("لا حاجة لإرسال طلب جديد. يمكنك متابعة الطلب عبر الدعم الفني."),
                                 QStringLiteral("subscriptionPendingText"), 13, false, P::grey);
  pendingLine->setWordWrap(true);
  pendingTexts->addWidget(pendingLine);
  pendingRow->addLayout(pendingTexts, 1);
  // Hidden until a check has found a waiting request; render decides from renewalPending_.
  pendingNote_->hide();
  expiredColumn->addWidget(pendingNote_);
  auto* renew = new IconButton(QStringLiteral("عرض الباقات وطلب التجديد"), AppIcon::Refresh,
                               QStringLiteral("subscriptionRenewButton"), expired);
  renew->setMinimumHeight(48);
  connect(renew, &QPushButton::clicked, this, [this] { tx::detach(openRenewal(), "subscription renewal"); });
  expiredColumn->addWidget(renew);
  auto* recheck = new IconButton(QStringLiteral("تحقق من حالة الاشتراك مجددًا"), AppIcon::Refresh,
                                 QStringLiteral("subscriptionRecheckButton"), expired, false);
  recheck->setProperty("variant", "text");
  // The second argument asks for a message when the answer is still Expired, so that a teacher who
  // pressed the button hears of it even though the same view comes back.
  connect(recheck, &QPushButton::clicked, this, [this] { checkAccess(true, true); });
  expiredColumn->addWidget(recheck, 0, Qt::AlignHCenter);
  checkedLabel_ = gateCentredText(expired, {}, QStringLiteral("subscriptionCheckedText"), 12, false, P::grey);
  expiredColumn->addWidget(checkedLabel_);

  // The first widget added to a stack becomes its current one, so the blocked screen is in front
  // until render opens the page.
  screens_->addWidget(blocked_);
}

// ---- checks and ways out ----------------------------------------------------------------------

namespace {
// What one check found: the access and, for a teacher without a current subscription, whether a
// renewal request waits for review (unknown when that read failed).
struct GateCheck {
  // Starts at the refusing value, so a result that was not filled in cannot open the tools.
  SubscriptionRepository::Access access = SubscriptionRepository::Access::Unauthorized;
  std::optional<bool> renewalPending;
};

// The repository stays while the check runs, also when the gate goes meanwhile.
QCoro::Task<GateCheck> checkWith(std::shared_ptr<SubscriptionRepository> repository, QDateTime now) {
  GateCheck check;
  // Outside the try on purpose: a failure here leaves the access unknown and must reach the
  // caller's error handler, which closes the tools.
  check.access = co_await repository->checkAccess(now);
  // The pending request matters just to the expired view, so the other results skip the second
  // read and leave renewalPending unset.
  if (check.access != SubscriptionRepository::Access::Expired) co_return check;
  try {
    check.renewalPending = co_await repository->hasPendingRenewal();
  } catch (const std::exception& e) {
    // The access is known; only the note about the request is left out.
    qCDebug(lcGate) << "renewal request read failed:" << tx::describe(e).typeName;
  }
  co_return check;
}
}  // namespace

// Checks run through the page load, so only the newest check started decides: an older answer
// describes an earlier moment and is dropped.
void TeacherSubscriptionGate::checkAccess(bool showLoading, bool announce) {
  // An open page stays open while it is checked again. Going through Loading would make render
  // delete a built page, and whatever the teacher had typed there, even when the answer is Active
  // once more.
  if (showLoading && state_ != State::Active) {
    errorText_.reset();
    setState(State::Loading);
  }
  checks_->start<GateCheck>(
      checkWith(repository_, services_.clock().nowUtc()),
      [this, announce](GateCheck check) {
        // An unknown answer keeps the last known one: if the note was showing and this read
        // failed, it goes on showing.
        if (check.renewalPending) renewalPending_ = *check.renewalPending;
        if (check.access == SubscriptionRepository::Access::Expired) {
          // The expired screen says when it was last checked, so that a check that changes
          // nothing still answers.
          checkedAt_ = services_.clock().nowUtc().toLocalTime().toString(QStringLiteral("HH:mm"));
        }
        // Comes after the fields above, because setState renders and render writes them into the
        // labels.
        switch (check.access) {
          case SubscriptionRepository::Access::Active: setState(State::Active); break;
          case SubscriptionRepository::Access::Expired: setState(State::Expired); break;
          case SubscriptionRepository::Access::Unauthorized: setState(State::Unauthorized); break;
        }
        if (announce && check.access == SubscriptionRepository::Access::Expired)
          tx::SnackBar::show(this, stillExpiredText);
        // Counted before the signal, so that a listener reads a number that includes this check.
        ++finishedChecks_;
        emit checkFinished();
      },
      [this](const std::exception& e) {
        qCDebug(lcGate) << "subscription check failed:" << tx::describe(e).typeName;
        // Whatever was open closes: tools stay protected while the answer is unknown.
        errorText_ = AppErrorMessage::safeMessage(e);
        // One failed check is enough, also a quiet one from the timer: render then deletes a built
        // page or hides a kept one, and shows the error text set just before.
        setState(State::Unavailable);
        ++finishedChecks_;
        emit checkFinished();
      });
}

QCoro::Task<> TeacherSubscriptionGate::openSupport() {
  auto* navigator = tx::Navigator::of(this);
  // Without a navigator above the gate there is nowhere to push the page, so the click does
  // nothing.
  if (!navigator) co_return;
  QWidget* support = services_.page(routes::TeacherSupport{}, navigator);
  co_await navigator->push(support);
}

QCoro::Task<> TeacherSubscriptionGate::openRenewal() {
  // The gate may be destroyed while the renewal page is open, so it is looked up again through
  // this pointer before any member is used.
  QPointer<TeacherSubscriptionGate> self(this);
  auto* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new TeacherSubscriptionRenewalPage(services_, navigator));
  if (!self) co_return;
  // Checks again however the renewal page was left, so a request just sent shows up as the pending
  // note.
  checkAccess();
}

QCoro::Task<> TeacherSubscriptionGate::signOut() {
  QPointer<TeacherSubscriptionGate> self(this);
  // Held in a local so that the repository lives through the wait even if the gate does not.
  const std::shared_ptr<RoleRepository> auth = services_.get<RoleRepository>();
  try {
    co_await auth->signOut();
  } catch (const std::exception& e) {
    // The user leaves for the sign-in page whatever the service answered.
    qCDebug(lcGate) << "sign-out failed:" << tx::describe(e).typeName;
  }
  // The router is reached through a member, so a gate that went during the wait must stop here.
  if (!self) co_return;
  services_.router().go(QStringLiteral("/login"));
}

// ---- state and screen -------------------------------------------------------------------------

void TeacherSubscriptionGate::setState(State state) {
  const bool changed = state != state_;
  state_ = state;
  // Renders even when the state is the same, since the texts may differ: Expired at 10:00 followed
  // by Expired at 10:05 has a new time to show. The signal is sent for a real change alone, after
  // the screen already matches it.
  render();
  if (changed) emit stateChanged(state);
}

void TeacherSubscriptionGate::render() {
  if (state_ == State::Active) {
    // Builds just when no page exists, so repeated Active answers leave the open page as it is.
    if (!child_ && build_) {
      child_ = build_(screens_);
      addChildScreen();
    }
    if (child_) {
      screens_->setCurrentWidget(child_);
      // The stack raised the page; the hidden blocked screen goes back behind it in the order.
      blocked_->raise();
      return;
    }
  } else if (child_ && build_) {
    // A built page goes when the tools close; it is built anew when they open again.
    QWidget* gone = child_;
    // Cleared first, so that child() no longer hands out a page that is about to go and the next
    // Active builds a new one.
    child_ = nullptr;
    screens_->removeWidget(gone);
    gone->hide();
    // removeWidget leaves the page a child of the stack, so it has to be deleted explicitly.
    // Deferring that lets any of the page's own code still on the call stack finish first.
    gone->deleteLater();
  }
  screens_->setCurrentWidget(blocked_);
  switch (state_) {
    case State::Loading:
    // Active gets this far only when there is no page to show; the loading view then stands in for
    // it.
    case State::Active: views_->setCurrentWidget(loadingView_); break;
    case State::Unavailable: views_->setCurrentWidget(unavailableView_); break;
    case State::Unauthorized: views_->setCurrentWidget(unauthorizedView_); break;
    case State::Expired: views_->setCurrentWidget(expiredView_); break;
  }
  // Filled in whichever view is current, so each view is already right when it comes to the front.
  // Empty labels are hidden so that they take no room in the column.
  pendingNote_->setVisible(renewalPending_);
  checkedLabel_->setText(checkedAt_.isEmpty() ? QString()
                                              : QStringLiteral("آخر تحقق من الاشتراك: ") + checkedAt_);
  checkedLabel_->setVisible(!checkedAt_.isEmpty());
  errorLabel_->setText(errorText_.value_or(QString()));
  errorLabel_->setVisible(errorText_.has_value() && !errorText_->isEmpty());
}
