/*
 * Builds the sign-in form as one centred card and runs the sign-in from it. The constructor lays
 * out the heading, the offline banner, the two fields and the buttons, and wires their signals. A
 * click on the button or Enter in the password reaches startLogin, which detaches the login
 * coroutine; that checks the connection flag and the fields before it hands the write to runWrite.
 * The callbacks in its WriteSpec switch the busy state, choose the failure text and route to "/".
 * The banner follows the network service's signal, and its retry button asks that service for a
 * new check.
 */
#include "app/features/auth/presentation/login_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "platform/ui/router.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/auth/presentation/auth_form_parts.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "talvorix.startup")
}

// network_ and router_ are references taken from services, so the objects behind them must outlive
// the page. The repository is held by shared pointer and can live on past it.
LoginPage::LoginPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      repository_(services.get<AuthRepository>()),
      network_(services.network()),
      router_(services.router()) {
  setObjectName(QStringLiteral("LoginPage"));
  const auto theme = AppTheme::light();
  QVBoxLayout* content = makeCenteredCard(this, nullptr, 430, true);
  // Everything is made in the card it shows in: a widget moved there from the page would be styled
  // twice before the first frame.
  QWidget* card = content->parentWidget();
  // The card is what the first frame shows for sure: the page itself lies under its scroll area,
  // which paints over all of it.
  card->installEventFilter(this);

  auto* name = tx::plainLabel(QStringLiteral("Talvorix"), card);
  name->setObjectName(QStringLiteral("productName"));
  name->setAlignment(Qt::AlignCenter);
  QFont display = name->font();
  display.setPixelSize(36);
  display.setWeight(QFont::ExtraBold);
  name->setFont(display);
  PageKit::setColor(name, theme.scheme.onSurface);
  auto* tagline = tx::plainLabel(QStringLiteral("منصتك الذكية للتعلم"), card);
  tagline->setObjectName(QStringLiteral("tagline"));
  tagline->setAlignment(Qt::AlignCenter);
  PageKit::setColor(tagline, theme.scheme.onSurfaceVariant);
  content->addWidget(name);
  content->addWidget(tagline);

  // Shown only while the connectivity flag says offline.
  offlineBanner_ = new QFrame(card);
  offlineBanner_->setObjectName(QStringLiteral("offlineBanner"));
  auto* bannerRow = new QHBoxLayout(offlineBanner_);
  bannerRow->setContentsMargins(12, 10, 8, 10);
  bannerRow->addWidget(appIconLabel(AppIcon::WifiOff, 20, theme.scheme.onErrorContainer, offlineBanner_));
  auto* bannerText = tx::plainLabel(AppErrorMessage::networkMessage, offlineBanner_);
  bannerText->setObjectName(QStringLiteral("offlineBannerText"));
  bannerText->setWordWrap(true);
  bannerRow->addWidget(bannerText, 1);
  auto* retry = new QToolButton(offlineBanner_);
  retry->setObjectName(QStringLiteral("offlineRetryButton"));
  retry->setIcon(appIcon(AppIcon::Refresh, theme.scheme.onErrorContainer));
  retry->setIconSize(QSize(19, 19));
  retry->setToolTip(QStringLiteral("إعادة فحص الاتصال"));
  connect(retry, &QToolButton::clicked, this, [this] { tx::detach(recheckConnection(), "connection re-check"); });
  bannerRow->addWidget(retry);
  // The layout puts its own spacing between neighbouring widgets and this spacer adds to it, so
  // subtracting it makes the gap above the banner 18 in total. With a spacing of 8 the spacer
  // would be 10.
  content->addSpacing(18 - content->spacing());
  content->addWidget(offlineBanner_);

  const LabeledField emailField = authEmailField(card);
  email_ = emailField.edit;
  content->addSpacing(8);
  content->addWidget(emailField.box);

  const LabeledField passwordField = authPasswordField(
      card, QStringLiteral("كلمة المرور"), QStringLiteral("passwordField"), QStringLiteral("passwordVisibilityButton"));
  password_ = passwordField.edit;
  // Enter in the e-mail goes on to the password, as in a form; from the password it signs in.
  connect(email_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(Qt::TabFocusReason); });
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    // Enter reaches startLogin without going through the button, so busy_, set by spec.running,
    // keeps a second Enter from starting another sign-in during a running one.
    if (!busy_) startLogin();
  });
  content->addWidget(passwordField.box);

  forgot_ = new QPushButton(QStringLiteral("نسيت كلمة المرور؟"), card);
  forgot_->setObjectName(QStringLiteral("forgotPasswordButton"));
  forgot_->setProperty("variant", "text");
  connect(forgot_, &QPushButton::clicked, this, [this] { router_.go(QStringLiteral("/forgot-password")); });
  auto* forgotRow = new QHBoxLayout;
  // Qt mirrors AlignLeft in a right-to-left layout; AlignAbsolute keeps the button at the physical
  // left.
  forgotRow->addWidget(forgot_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
  content->addLayout(forgotRow);

  submit_ = new IconButton(QStringLiteral("دخول"), QStringLiteral("loginButton"), card);
  submit_->setIconSize(QSize(24, 24));
  submit_->setBusyStroke(4);
  submit_->setFixedHeight(52);
  connect(submit_, &QPushButton::clicked, this, &LoginPage::startLogin);
  content->addWidget(submit_);

  // At start and after signing out, typing goes into the e-mail at once.
  PageKit::opensTyping(this, email_);
  connect(&network_, &NetworkStatusService::isOnlineChanged, this, &LoginPage::updateOfflineBanner);
  // The signal reports changes only, so the state the page opens with has to be read once here.
  updateOfflineBanner();
}

LoginPage::~LoginPage() = default;

// Watches the card for its first paint, which it logs once. The flag and the removal of the filter
// end the watching there, so later events of the card no longer pass through here. The event goes
// on to the base class, so the paint itself still takes place.
bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    watched->removeEventFilter(this);
    // The start-up benchmark waits for this line.
    qCDebug(lcStartup) << "first frame of the sign-in page";
  }
  return QWidget::eventFilter(watched, event);
}

void LoginPage::updateOfflineBanner() { offlineBanner_->setVisible(network_.isOnline() == false); }

// Nothing is done with a result here: when the check changes the state, the banner learns of it
// through isOnlineChanged.
QCoro::Task<> LoginPage::recheckConnection() { co_await network_.checkNow(); }

// The forgotten-password button is disabled together with the busy submit button, so it cannot
// lead away from the page in the middle of a sign-in.
void LoginPage::setBusy(bool busy) {
  busy_ = busy;
  submit_->setBusy(busy, QString());
  forgot_->setEnabled(!busy);
}

void LoginPage::showMessage(const QString& text) { tx::SnackBar::show(this, text); }

void LoginPage::startLogin() { tx::detach(login(), "sign-in"); }

// Both early returns come before the write, so an offline client or an empty field costs no
// request and never sets the busy state.
QCoro::Task<> LoginPage::login() {
  if (network_.isOnline() == false) {
    showMessage(AppErrorMessage::networkMessage);
    co_return;
  }
  // The e-mail loses its outer spaces, the password is taken as typed because spaces may belong to
  // it. " user " is sent as "user", while a password of one space counts as filled in.
  const QString email = email_->text().trimmed();
  const QString password = password_->text();
  if (email.isEmpty() || password.isEmpty()) {
    showMessage(missingFieldsText);
    co_return;
  }
  WriteSpec spec;
  spec.control = submit_;
  spec.running = [this](bool running) { setBusy(running); };
  // An AuthException gets a single text whatever the backend's reason, unless it stands for a
  // network error. Other exceptions are worded by safeMessage.
  spec.failureText = [](const std::exception& e) {
    if (!dynamic_cast<const tx::AuthException*>(&e)) return AppErrorMessage::safeMessage(e);
    return AppErrorMessage::isNetworkError(e) ? AppErrorMessage::networkMessage : wrongCredentialsText;
  };
  spec.reload = [this] { router_.go(QStringLiteral("/")); };
  // The closure holds copies of the repository pointer, the e-mail and the password instead of the
  // page, so the request does not read the widgets again. keepAlive receives the pointer beside
  // the task because the running signIn still works on the repository object.
  std::function<QCoro::Task<>()> change = [repository = repository_, email, password] {
    return keepAlive(repository, repository->signIn(email, password));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
