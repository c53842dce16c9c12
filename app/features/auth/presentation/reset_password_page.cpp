/*
 * Takes a new password twice, saves it and then signs the client out. The save button detaches
 * updatePassword, which checks the length and the repetition and gives the change to runWrite.
 * Inside that change, thenSeen passes the outcome to afterUpdate, which shows either an error or
 * the success dialog. After the dialog comes the sign-out, and the page then routes to "/login".
 */
#include "app/features/auth/presentation/reset_password_page.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/auth/presentation/auth_form_parts.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcReset, "talvorix.auth.reset")
}  // namespace

ResetPasswordPage::ResetPasswordPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      repository_(services.get<AuthRepository>()),
      roles_(services.get<RoleRepository>()),
      router_(services.router()) {
  setObjectName(QStringLiteral("ResetPasswordPage"));
  QWidget* bar = makeAppBar(this, QStringLiteral("تعيين كلمة المرور"), false);
  QVBoxLayout* content = makeCenteredCard(this, bar, 430, false);
  addAuthHeading(this, content,
                 {AppIcon::Password,
                  64,
                  QStringLiteral("كلمة مرور جديدة"),
                  QStringLiteral("resetTitle"),
                  QStringLiteral("أدخل كلمة المرور الجديدة ثم أكدها."),
                  {}});

  const LabeledField password =
      authPasswordField(this, QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("newPasswordField"),
                        QStringLiteral("newPasswordFieldVisibility"));
  password_ = password.edit;
  content->addWidget(password.box);
  const LabeledField confirm =
      authPasswordField(this, QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("confirmPasswordField"),
                        QStringLiteral("confirmPasswordFieldVisibility"));
  confirm_ = confirm.edit;
  content->addWidget(confirm.box);

  save_ = new IconButton(QStringLiteral("حفظ كلمة المرور"), QStringLiteral("savePasswordButton"), this);
  save_->setIconSize(QSize(24, 24));
  save_->setBusyStroke(4);
  save_->setFixedHeight(52);
  connect(save_, &QPushButton::clicked, this, [this] { tx::detach(updatePassword(), "password update"); });
  content->addSpacing(8);
  content->addWidget(save_);
}

ResetPasswordPage::~ResetPasswordPage() = default;

void ResetPasswordPage::showMessage(const QString& text) { tx::SnackBar::show(this, text); }

QCoro::Task<> ResetPasswordPage::updatePassword() {
  const QString password = password_->text();
  // Five characters are refused and six pass. size() counts UTF-16 code units, so a character
  // beyond the basic plane, such as an emoji, counts as two.
  if (password.size() < 6) {
    showMessage(AuthRepository::shortPasswordText);
    co_return;
  }
  // Both texts are compared as typed, without trimming, so a trailing space in one of them is a
  // mismatch.
  if (password != confirm_->text()) {
    showMessage(mismatchText);
    co_return;
  }
  // No failureText is set, because afterUpdate words the failures itself, and no reload, because
  // it also does the routing.
  WriteSpec spec;
  spec.control = save_;
  // The form stays busy under the success dialog and through the sign-out after it.
  std::function<QCoro::Task<>()> change = [this, repository = repository_, password] {
    return thenSeen(this, keepAlive(repository, repository->updatePassword(password)),
                    [this](std::exception_ptr failure) { return afterUpdate(failure); });
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// A null pointer means that the update succeeded. A failure shows its message and returns early,
// so neither the dialog nor the sign-out follows and the user can try again on the same form.
QCoro::Task<> ResetPasswordPage::afterUpdate(std::exception_ptr failure) {
  if (failure) {
    // Rethrowing is how the stored exception gets sorted by type. The AuthException handler has to
    // stand before the general one, which would otherwise take it and hide the backend's own
    // message.
    try {
      std::rethrow_exception(failure);
    } catch (const tx::AuthException& e) {
      showMessage(e.message());
    } catch (const std::exception&) {
      showMessage(updateFailedText);
    }
    co_return;
  }
  // Turns null if the page is deleted while one of the awaits below is pending.
  QPointer<ResetPasswordPage> self(this);
  const QString text = QStringLiteral("تم تحديث كلمة المرور بنجاح.") + QLatin1Char('\n') +
                       QStringLiteral("يمكنك الآن تسجيل الدخول باستخدام كلمة المرور الجديدة.");
  co_await tx::showMessageDialog(this, QStringLiteral("تم تغيير كلمة المرور"), text, QStringLiteral("تسجيل الدخول"),
                                 tx::DialogButtonKind::Filled);
  // The password is saved whatever the sign-out says: a failing sign-out still leaves this
  // client signed out, and the user is told the change succeeded.
  // The repository outlives the page, so the sign-out completes even if the page closes.
  const std::shared_ptr<RoleRepository> roles = roles_;
  try {
    co_await roles->signOut();
  } catch (const std::exception& e) {
    // The log gets the type name of the error, not its message.
    qCDebug(lcReset) << "sign-out after the password change failed:" << tx::describe(e).typeName;
  }
  // router_ is a member, so it may be reached only while the page exists; if the page has closed,
  // no routing takes place.
  if (self) router_.go(QStringLiteral("/login"));
}
