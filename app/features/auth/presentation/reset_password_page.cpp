#include "app/features/auth/presentation/reset_password_page.h"

#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcReset, "talvorix.auth.reset")

// A password field whose eye button flips between hidden and shown.
QLineEdit* addPasswordField(QWidget* page, QVBoxLayout* content, const QString& label, const QString& name,
                            bool* hidden) {
  const auto theme = AppTheme::light();
  auto field = makeLabeledField(page, label, name);
  QLineEdit* edit = field.edit;
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  edit->setEchoMode(QLineEdit::Password);
  edit->addAction(appIcon(AppIcon::Lock, theme.scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
  QAction* eye = edit->addAction(appIcon(AppIcon::Eye, theme.scheme.onSurfaceVariant), QLineEdit::TrailingPosition);
  eye->setObjectName(name + QStringLiteral("Visibility"));
  QObject::connect(eye, &QAction::triggered, edit, [edit, eye, hidden] {
    *hidden = !*hidden;
    edit->setEchoMode(*hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye->setIcon(appIcon(*hidden ? AppIcon::Eye : AppIcon::EyeOff, AppTheme::light().scheme.onSurfaceVariant));
  });
  content->addWidget(field.box);
  return edit;
}
}  // namespace

ResetPasswordPage::ResetPasswordPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AuthRepository>()), router_(services.router()) {
  setObjectName(QStringLiteral("ResetPasswordPage"));
  setLayoutDirection(Qt::RightToLeft);
  const auto theme = AppTheme::light();
  QWidget* bar = makeAppBar(this, QStringLiteral("تعيين كلمة المرور"), false);
  QVBoxLayout* content = makeCenteredCard(this, bar, 430, false);

  content->addWidget(appIconLabel(AppIcon::Password, 64, theme.scheme.primary, this), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("كلمة مرور جديدة"), this);
  title->setObjectName(QStringLiteral("resetTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPixelSize(24);
  f.setWeight(QFont::Bold);
  title->setFont(f);
  content->addWidget(title);
  auto* explanation = new QLabel(QStringLiteral("أدخل كلمة المرور الجديدة ثم أكدها."), this);
  explanation->setAlignment(Qt::AlignCenter);
  explanation->setWordWrap(true);
  content->addWidget(explanation);

  password_ = addPasswordField(this, content, QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("newPasswordField"),
                               &passwordHidden_);
  confirm_ = addPasswordField(this, content, QStringLiteral("تأكيد كلمة المرور"),
                              QStringLiteral("confirmPasswordField"), &confirmHidden_);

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
  if (password.size() < 6) {
    showMessage(AuthRepository::shortPasswordText);
    co_return;
  }
  if (password != confirm_->text()) {
    showMessage(mismatchText);
    co_return;
  }
  WriteSpec spec;
  spec.control = save_;
  // The form stays busy under the success dialog and through the sign-out after it.
  spec.seenOutcome = [this](std::exception_ptr failure) { return afterUpdate(failure); };
  std::function<QCoro::Task<>()> change = [repository = repository_, password] {
    return keepAlive(repository, repository->updatePassword(password));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> ResetPasswordPage::afterUpdate(std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const tx::AuthException& e) {
      showMessage(e.message());
    } catch (const std::exception&) {
      showMessage(updateFailedText);
    }
    co_return;
  }
  QPointer<ResetPasswordPage> self(this);
  const QString text = QStringLiteral("تم تحديث كلمة المرور بنجاح.") + QLatin1Char('\n') +
                       QStringLiteral("يمكنك الآن تسجيل الدخول باستخدام كلمة المرور الجديدة.");
  co_await tx::showMessageDialog(this, QStringLiteral("تم تغيير كلمة المرور"), text, QStringLiteral("تسجيل الدخول"),
                                 tx::DialogButtonKind::Filled);
  // The password is saved whatever the sign-out says: a failing sign-out still leaves this
  // client signed out, and the user is told the change succeeded.
  // The repository outlives the page, so the sign-out completes even if the page closes.
  const std::shared_ptr<AuthRepository> repository = repository_;
  try {
    co_await repository->signOut();
  } catch (const std::exception& e) {
    qCDebug(lcReset) << "sign-out after the password change failed:" << tx::describe(e).typeName;
  }
  if (self) router_.go(QStringLiteral("/login"));
}
