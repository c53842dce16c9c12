/*
 * Takes an e-mail address and asks the backend to send a reset link to it. The button, or Enter
 * acting through the button, starts resetPassword, which validates the address, runs the request
 * as a write tied to send_ and has tellOutcome report the result in a dialog. That write state,
 * read with isWriting, is what blocks both leaving and a second Enter. The back keys and the
 * mouse's back button end in goBack unless the navigator can take the page away itself.
 */
#include "app/features/auth/presentation/forgot_password_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/auth/presentation/auth_form_parts.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

ForgotPasswordPage::ForgotPasswordPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AuthRepository>()), router_(services.router()) {
  setObjectName(QStringLiteral("ForgotPasswordPage"));
  AppBar* bar = makeAppBar(this, QStringLiteral("استعادة كلمة المرور"), true);
  bar->setBackTarget([this] { goBack(); });
  QVBoxLayout* content = makeCenteredCard(this, bar, 450, true);

  addAuthHeading(this, content,
                 {AppIcon::LockReset, 70, QStringLiteral("نسيت كلمة المرور؟"), QStringLiteral("forgotTitle"),
                  QStringLiteral("أدخل بريدك الإلكتروني وسنرسل لك رابطًا لاستعادة كلمة المرور."),
                  QStringLiteral("forgotExplanation")});

  const LabeledField field = authEmailField(this);
  email_ = field.edit;
  emailError_ = static_cast<QLabel*>(field.errorLabel);
  email_->setProperty("outlined", true);
  email_->setPlaceholderText(QStringLiteral("name@example.com"));
  // The keyboard starts in the form, so typing needs no click.
  PageKit::opensTyping(this, email_);
  // Uses the same rule as validateForm, so the check made while typing and the one made on sending
  // cannot disagree about an address.
  clearMessageWhenRight(email_, emailError_, &ForgotPasswordPage::validateEmail);
  content->addSpacing(8);
  content->addWidget(field.box);

  send_ = new IconButton(QStringLiteral("إرسال رابط الاستعادة"), QStringLiteral("sendResetLinkButton"), this);
  send_->setIconSize(QSize(24, 24));
  send_->setFixedHeight(50);
  // A click handler cannot await, so the coroutine is detached and runs on after the handler
  // returns.
  connect(send_, &QPushButton::clicked, this, [this] { tx::detach(resetPassword(), "password reset request"); });
  // Enter in the one field sends, as the button does (never while a request is out).
  connect(email_, &QLineEdit::returnPressed, send_, [this] {
    if (send_->isEnabled() && !isWriting(send_)) send_->click();
  });
  content->addWidget(send_);

  back_ = new QPushButton(QStringLiteral("العودة إلى تسجيل الدخول"), this);
  back_->setObjectName(QStringLiteral("backToLoginButton"));
  back_->setProperty("variant", "text");
  connect(back_, &QPushButton::clicked, this, &ForgotPasswordPage::goBack);
  content->addWidget(back_, 0, Qt::AlignHCenter);
}

ForgotPasswordPage::~ForgotPasswordPage() = default;

void ForgotPasswordPage::goBack() {
  // Not while the request is out: its outcome opens over this page.
  if (isWriting(send_)) return;
  router_.go(QStringLiteral("/login"));
}

// False when no navigator surrounds the page or when it cannot leave the page; only then do the
// two event handlers below call goBack themselves.
bool ForgotPasswordPage::leftByNavigator() const {
  // Laid over another page, the navigator's own back handling pops it.
  const tx::Navigator* navigator = tx::Navigator::of(this);
  return navigator && navigator->canLeave(this);
}

void ForgotPasswordPage::keyPressEvent(QKeyEvent* event) {
  // Escape counts only without modifiers and Left only with Alt alone, so plain Left still belongs
  // to moving the cursor. Other keys go to the base class, which leaves them unaccepted so that a
  // parent widget can act on them.
  const bool back = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
                    (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) ||
                    event->key() == Qt::Key_Back;
  if (!back || leftByNavigator()) return QWidget::keyPressEvent(event);
  event->accept();
  goBack();
}

void ForgotPasswordPage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::BackButton || leftByNavigator()) return QWidget::mouseReleaseEvent(event);
  // Accepted even when goBack then refuses because a request is out, so the click does not travel
  // on to a parent widget.
  event->accept();
  goBack();
}

QString ForgotPasswordPage::validateEmail(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString email = text.trimmed();
  if (email.isEmpty()) return QStringLiteral("يرجى إدخال البريد الإلكتروني");
  if (!pattern.match(email).hasMatch()) return QStringLiteral("يرجى إدخال بريد إلكتروني صحيح");
  return {};
}

bool ForgotPasswordPage::validateForm() {
  const QString error = validateEmail(email_->text());
  emailError_->setText(error);
  emailError_->setVisible(!error.isEmpty());
  email_->setProperty("error", !error.isEmpty());
  // Qt does not restyle a widget when a dynamic property changes, so the style is taken off and
  // put on again to make rules that depend on "error" take effect.
  email_->style()->unpolish(email_);
  email_->style()->polish(email_);
  return error.isEmpty();
}

QCoro::Task<> ForgotPasswordPage::resetPassword() {
  // Checked before the write starts, so a bad address shows its message without making the form
  // busy.
  if (!validateForm()) co_return;
  WriteSpec spec;
  spec.control = send_;
  // Called with the write's running state, so the link back to sign-in is disabled along with the
  // request.
  spec.running = [this](bool running) { back_->setEnabled(!running); };
  // The form stays busy under the outcome's dialog until it is dismissed.
  std::function<QCoro::Task<>()> change = [this, repository = repository_, email = email_->text().trimmed()] {
    return thenSeen(this, keepAlive(repository, repository->resetPassword(email)),
                    [this](std::exception_ptr failure) { return tellOutcome(failure); });
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// A null failure means the request succeeded. Otherwise the exception is rethrown only to sort it
// by type: an AuthException's own message is shown as it is, and other errors go through
// safeMessage under a general title. The specific handler stands first because handlers are tried
// in order.
QCoro::Task<> ForgotPasswordPage::tellOutcome(std::exception_ptr failure) {
  QString title, text;
  if (!failure) {
    title = QStringLiteral("تم إرسال الرابط");
    text =
        QStringLiteral("تم إرسال رابط استعادة كلمة المرور إلى بريدك الإلكتروني.") + QStringLiteral("\n\n") +
        QStringLiteral("افتح الرسالة واضغط على رابط الاستعادة، وسيتم نقلك تلقائيًا إلى صفحة إدخال كلمة المرور الجديدة.");
  } else {
    try {
      std::rethrow_exception(failure);
    } catch (const tx::AuthException& e) {
      title = QStringLiteral("تعذر إرسال الرابط");
      text = e.message();
    } catch (const std::exception& e) {
      title = QStringLiteral("حدث خطأ");
      text =
          QStringLiteral("حدث خطأ أثناء إرسال رابط الاستعادة:") + QLatin1Char('\n') + AppErrorMessage::safeMessage(e);
    }
  }
  // Awaited after the try block because C++ does not allow co_await inside a catch handler; the
  // branches above therefore only choose the title and the text.
  co_await tx::showMessageDialog(this, title, text, QStringLiteral("حسنًا"));
}
