/*
 * Drives the sign-in, forgotten-password, reset-password and unauthorized pages as a user would,
 * and checks what they show, where the router ends up and which requests reach the backend. The
 * cases share one ShellFixture; init() brings it back online, signed out and on /login with an
 * empty request log, so a case can count its requests from zero. Widgets are looked up by object
 * name when they are needed, because navigation replaces the page that holds them. What finishes
 * in the event loop is awaited with the QTRY_ macros, while a plain QCOMPARE or QVERIFY checks
 * what must hold at once. Where the connection itself has to fail, a page built over DeadBackend
 * is put on the navigator.
 */
#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/auth/presentation/forgot_password_page.h"
#include "tests/support/page_host.h"
#include "app/features/auth/presentation/login_page.h"
#include "platform/ui/deep_links.h"
#include "tests/support/shell_fixture.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using shell::ShellFixture;
using testing::AppFixture;
using testing::Role;

namespace {
// A client of a backend that is gone (the connection is refused) and services over it.
struct DeadBackend {
  // The services are built from *client, so the client is declared first: members are initialized
  // in this order and destroyed in reverse, which ends the services before the client they use.
  std::unique_ptr<tx::BackendClient> client;
  std::unique_ptr<AppServices> services;
  // Only the HTTP client is separate here. The network status is the process-wide instance whose
  // flag offlineSignInIsRefused() reads, so the online state is shared with the fixture's pages.
  explicit DeadBackend(tx::SecureStore& secrets)
      : client(std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"), secrets)),
        services(std::make_unique<AppServices>(*client, NetworkStatusService::instance())) {}
};
}  // namespace

// Qt Test calls init() before each data row, not just once for each test function, so every row of
// a table starts from a fresh sign-in page.
class TstAuthPages : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;

  // Empty when no bar is showing; savedPasswordOutlivesARefusedSignOut() uses that to show that
  // nothing was reported.
  QString snack() const { return tx::SnackBar::currentText(s->app.get()); }
  // Searches again at every call. The sign-in and forgotten-password pages both call their field
  // "emailField", so a pointer kept across a navigation would belong to the page that was left.
  QLineEdit* field(const char* name) const { return s->find<QLineEdit>(QString::fromLatin1(name)); }
  QAbstractButton* button(const char* name) const { return s->find<QAbstractButton>(QString::fromLatin1(name)); }
  // Replaces the whole text without moving the focus or sending key events; cases about Enter or
  // the caret use QTest::keyClick instead. A missing field fails the test under its name, but
  // QVERIFY2 returns from this helper only, so the calling case runs on to its next line.
  void type(const char* name, const QString& text) {
    QLineEdit* edit = field(name);
    QVERIFY2(edit, name);
    edit->setText(text);
  }
  // Counts the POSTs to the token endpoint since the last clearRequests(), whatever their answer:
  // a wrong password counts as 1. Attempts made through a DeadBackend go elsewhere and are not in
  // this number.
  int tokenRequests() const {
    return s->backend().requestsTo(QStringLiteral("/auth/v1/token"), QStringLiteral("POST")).size();
  }

 private slots:
  // The stored auth state is settled once here, before init() first asks isSignedIn().
  void initTestCase() {
    s = std::make_unique<ShellFixture>();
    testing::await(s->auth().initialize());
  }
  void cleanupTestCase() { s.reset(); }
  // The order matters: the shell goes online before the sign-out that talks to the backend, and
  // the sign-out comes before /login so that the route is judged for a signed-out user.
  void init() {
    s->setOnline(true);
    if (s->auth().isSignedIn()) testing::await(s->auth().signOut());
    SHELL_GO(QStringLiteral("/login"));
    QCOMPARE(s->pageName(), QString("LoginPage"));
    // These two come last, so that neither a message from the previous case nor the sign-out's own
    // request is counted in the case that follows.
    tx::SnackBar::hideCurrent(s->app.get());
    s->backend().clearRequests();
  }

  // Offline: the banner shows, a sign-in is refused without a request, and the banner's
  // re-check brings the flag (and the page) back.
  void offlineSignInIsRefused() {
    // The banner exists while online too, merely hidden. The case never navigates, so this pointer
    // stays good to its end.
    auto* banner = s->find<QFrame>(QStringLiteral("offlineBanner"));
    QVERIFY(banner && !banner->isVisible());
    s->setOnline(false);
    QVERIFY(banner->isVisible());
    QCOMPARE(s->find<QLabel>(QStringLiteral("offlineBannerText"))->text(), AppErrorMessage::networkMessage);
    type("emailField", "someone@example.com");
    type("passwordField", "secret-pass");
    button("loginButton")->click();
    // Read without waiting: the refusal has to appear within the click itself, not after a request
    // has timed out.
    QCOMPARE(snack(), QString("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً."));
    QCOMPARE(tokenRequests(), 0);

    // Decides what the re-check will find, so it is set before the click. setOnline(true) is not
    // called: the banner has to go through the retry button's own check.
    s->checker.reachable = true;
    auto* retry = s->find<QToolButton>(QStringLiteral("offlineRetryButton"));
    QCOMPARE(retry->toolTip(), QString("إعادة فحص الاتصال"));
    retry->click();
    QTRY_VERIFY(!banner->isVisible());
    // The flag is an optional, so comparing it with a set true also rules out the state in which
    // nothing is known yet.
    QCOMPARE(NetworkStatusService::instance().isOnline(), std::optional<bool>(true));
  }

  void signInErrors_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");
    const QString missing = QStringLiteral("أدخل البريد الإلكتروني وكلمة المرور.");
    // Three blanks count as no address, because the e-mail is judged after trimming.
    QTest::addRow("blank e-mail") << "   "
                                  << "secret-pass" << false << missing << 0;
    QTest::addRow("empty password") << "known@example.test"
                                    << "" << false << missing << 0;
    QTest::addRow("wrong password") << "known@example.test"
                                    << "wrong-pass" << false << "بيانات الدخول غير صحيحة أو تعذر التحقق منها." << 1;
    // The message is the same as for a wrong password, so the page does not reveal whether an
    // account exists.
    QTest::addRow("unknown account") << "nobody@example.com"
                                     << "secret-pass" << false << "بيانات الدخول غير صحيحة أو تعذر التحقق منها." << 1;
    // The shell's flag says online here, so the page does try, and the offline text comes from the
    // failed connection. The expected 0 is the count at the fixture's backend, which this attempt
    // never reaches.
    QTest::addRow("service unreachable") << "known@example.test"
                                         << "secret-pass-1" << true
                                         << "الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً." << 0;
  }
  void signInErrors() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, unreachable);
    QFETCH(QString, message);
    QFETCH(int, requests);
    s->fx.addUser(Role::Parent, QStringLiteral("known"));
    // The sign-in page over a backend that is gone.
    std::unique_ptr<DeadBackend> dead;
    if (unreachable) {
      dead = std::make_unique<DeadBackend>(*s->fx.secrets);
      // Placed on the navigator by hand to give the page the dead services. Its widgets have the
      // usual names, so the steps below serve both kinds of row.
      s->navigator()->replaceAll(new LoginPage(*dead->services), QStringLiteral("/login"));
    }
    type("emailField", email);
    type("passwordField", password);
    button("loginButton")->click();
    QTRY_COMPARE(snack(), message);
    // After a failure the button has to come back, or the user could not try again.
    QTRY_VERIFY(button("loginButton")->isEnabled());
    QCOMPARE(tokenRequests(), requests);
    QCOMPARE(appRouter().currentLocation(), QString("/login"));
    // Navigates away while dead is still alive: the page was built on services that end with this
    // function.
    if (unreachable) SHELL_GO(QStringLiteral("/login"));
  }

  // The e-mail goes trimmed, the password as typed; then the guard opens the role's home. Enter
  // pressed again while the sign-in runs sends nothing more.
  void signInLeadsToTheHome() {
    const QString id = s->fx.addUser(Role::Parent, QStringLiteral("parent"));
    // Registers the same id and address with a password that ends in a blank. A page that trimmed
    // it would send "pass word" and be refused.
    s->backend().auth().createUser(AppFixture::emailOf(id), QStringLiteral("pass word "), {}, {}, id);
    type("emailField", "  parent@example.test ");
    // Enter in the e-mail moves on to the password and sends nothing.
    const int before = tokenRequests();
    field("emailField")->setFocus();
    QTest::keyClick(field("emailField"), Qt::Key_Return);
    QTRY_VERIFY(field("passwordField")->hasFocus());
    QCOMPARE(tokenRequests(), before);
    type("passwordField", "pass word ");
    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    // Checked right after the key press, before the event loop can deliver the answer: the busy
    // state must be set synchronously, as it is what holds back the second Enter below.
    QVERIFY(!button("loginButton")->isEnabled());
    QVERIFY(!button("forgotPasswordButton")->isEnabled());
    // A 24 by 24 turning indicator stands in place of the label meanwhile.
    QVERIFY(button("loginButton")->text().isEmpty());
    auto* turning = button("loginButton")->findChild<BusyIndicator*>();
    QVERIFY(turning && turning->isVisible());
    QCOMPARE(turning->size(), QSize(24, 24));
    QTest::keyClick(field("passwordField"), Qt::Key_Return);
    QTRY_COMPARE(appRouter().currentLocation(), QString("/parent"));
    QCOMPARE(tokenRequests(), before + 1);
    // init() emptied the log and Enter in the e-mail field added nothing, so entry 0 is the
    // sign-in itself.
    const tx::Json body = s->backend().requestsTo(QStringLiteral("/auth/v1/token"))[0].json();
    QCOMPARE(tx::textOf(body, "email"), QString("parent@example.test"));
    QCOMPARE(tx::textOf(body, "password"), QString("pass word "));

    // The parent home shows the address and only signs out: the guard moves the page on.
    QCOMPARE(s->pageName(), QString("ParentDashboardPage"));
    QCOMPARE(s->find<QLabel>(QStringLiteral("parentEmail"))->text(), QString("parent@example.test"));
    QCOMPARE(s->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QString("لوحة ولي الأمر"));
    auto* signOut = s->find<QToolButton>(QStringLiteral("signOutButton"));
    QCOMPARE(signOut->toolTip(), QString("تسجيل الخروج"));
    // QApplication::focusWidget() is null unless one of the application's windows has the focus,
    // and the caret check at the end of this case depends on it.
    s->app->activateWindow();
    signOut->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signOut, Qt::Key_Space);
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    QVERIFY(!s->auth().isSignedIn());
    QCOMPARE(s->pageName(), QString("LoginPage"));
    // Signed out, the caret waits in the e-mail field: typing at once is not lost.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field("emailField")));
    QTest::keyClicks(field("emailField"), QStringLiteral("a"));
    QCOMPARE(field("emailField")->text(), QString("a"));
  }

  void unauthorizedPageSignsOut() {
    const QString id = s->fx.signInAs(Role::Teacher, QStringLiteral("blocked"));
    // The account is blocked after the sign-in, so the session is valid and the role fits
    // /teacher; the profile's status alone leads to the unauthorized page.
    s->backend().db().update(QStringLiteral("profiles"),
                             [&](const tx::Json& row) { return tx::textOf(row, "id") == id; }, {{"status", "blocked"}});
    SHELL_GO(QStringLiteral("/teacher"));
    QCOMPARE(s->pageName(), QString("UnauthorizedPage"));
    QCOMPARE(s->find<QLabel>(QStringLiteral("unauthorizedText"))->text(),
             QString("ليس لديك صلاحية للوصول إلى هذه الصفحة."));
    button("unauthorizedSignOutButton")->click();
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    QVERIFY(!s->auth().isSignedIn());
  }

  // The check answers the button and Enter in the field alike.
  void forgotPasswordCheck_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("error");
    QTest::addRow("empty") << "  " << false << "يرجى إدخال البريد الإلكتروني";
    QTest::addRow("empty, Enter") << "" << true << "يرجى إدخال البريد الإلكتروني";
    QTest::addRow("no dot in the domain") << "name@example" << false << "يرجى إدخال بريد إلكتروني صحيح";
    QTest::addRow("two at signs, Enter") << "a@b@c.com" << true << "يرجى إدخال بريد إلكتروني صحيح";
    QTest::addRow("dot only before the at sign") << "first.last@example" << false << "يرجى إدخال بريد إلكتروني صحيح";
  }
  void forgotPasswordCheck() {
    QFETCH(QString, email);
    QFETCH(bool, byEnter);
    QFETCH(QString, error);
    button("forgotPasswordButton")->click();
    QTRY_COMPARE(s->pageName(), QString("ForgotPasswordPage"));
    type("emailField", email);
    if (byEnter)
      QTest::keyClick(field("emailField"), Qt::Key_Return);
    else
      button("sendResetLinkButton")->click();
    // The error belongs to a label at the field rather than to a snack bar, and it is there as
    // soon as the click or key press returns.
    auto* label = s->find<QLabel>(QStringLiteral("emailFieldError"));
    QCOMPARE(label->text(), error);
    QVERIFY(label->isVisible());
    QCOMPARE(s->backend().requestsTo(QStringLiteral("/auth/v1/recover")).size(), 0);
  }

  // The page replaced the sign-in page, yet its back button, Esc and the mouse's back button all
  // lead back to it.
  // Alt+Left too, also from one of its buttons, which take the arrow keys for themselves. Both
  // pages open with the caret in their e-mail field, the sign-in page again when it comes back.
  void forgotPasswordLeadsBack_data() {
    // The enum travels as an int, which a test column takes without registering a type; the test
    // casts it back to testing::Leave.
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("focusOn");
    QTest::addRow("back button") << int(testing::Leave::BackButton) << QString();
    QTest::addRow("Esc") << int(testing::Leave::Escape) << QString();
    QTest::addRow("mouse back button") << int(testing::Leave::MouseBack) << QString();
    QTest::addRow("Alt+Left") << int(testing::Leave::AltLeft) << QString();
    QTest::addRow("Alt+Left from a button") << int(testing::Leave::AltLeft) << QStringLiteral("sendResetLinkButton");
  }
  void forgotPasswordLeadsBack() {
    QFETCH(int, how);
    QFETCH(QString, focusOn);
    s->app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s->app.get()));
    // QCOMPARE wants both sides of one type, hence the cast to QWidget*.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field("emailField")));
    button("forgotPasswordButton")->click();
    QTRY_COMPARE(s->pageName(), QString("ForgotPasswordPage"));
    // QTRY_VERIFY evaluates the whole expression at each try, so the lookup is repeated until the
    // button both exists and shows.
    QTRY_VERIFY(button("backButton") && button("backButton")->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field("emailField")));
    // With no name given, the caret stays in the e-mail field and the leaving gesture starts from
    // there.
    if (!focusOn.isEmpty()) {
      button(qPrintable(focusOn))->setFocus(Qt::TabFocusReason);
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button(qPrintable(focusOn))));
    }
    QVERIFY(testing::leavePage(*s->navigator(), testing::Leave(how)));
    QTRY_COMPARE(s->pageName(), QString("LoginPage"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field("emailField")));
  }

  // The whole road: the mail request, the link coming back to the running client, the new
  // password, and back to the sign-in page signed out.
  void recoveryFlow() {
    const QString email = AppFixture::emailOf(s->fx.addUser(Role::Parent, QStringLiteral("forgetful")));
    button("forgotPasswordButton")->click();
    QTRY_COMPARE(s->pageName(), QString("ForgotPasswordPage"));
    // The blanks around the address must be gone from the recorded request, which is compared with
    // the bare e-mail below.
    type("emailField", QLatin1Char(' ') + email + QLatin1Char(' '));
    // Enter in the field sends, as the button would.
    QTest::keyClick(field("emailField"), Qt::Key_Return);
    QTRY_VERIFY(s->dialog());
    QDialog* dialog = s->dialog();
    QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), QString("تم إرسال الرابط"));
    QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(),
             QString("تم إرسال رابط استعادة كلمة المرور إلى بريدك الإلكتروني.\n\nافتح الرسالة واضغط على رابط "
                     "الاستعادة، وسيتم نقلك تلقائيًا إلى صفحة إدخال كلمة المرور الجديدة."));
    // The button stays disabled while the dialog is open, so the mail cannot be asked for twice;
    // closing the dialog enables it and leaves the user on this page.
    QVERIFY(!button("sendResetLinkButton")->isEnabled());
    dialog->findChild<QPushButton*>("dialogButton")->click();
    QTRY_VERIFY(button("sendResetLinkButton")->isEnabled());
    QCOMPARE(s->pageName(), QString("ForgotPasswordPage"));
    const auto request = s->backend().auth().lastRecoveryRequest();
    QVERIFY(request);
    QCOMPARE(request->email, email);
    // This is the address the delivered link starts with. If the two differed, the mailed link
    // would not lead to what this case goes on to test.
    QCOMPARE(request->redirectTo, QString("talvorix://reset-password"));

    // The mailed link reaches the running client.
    const QString code = s->backend().auth().issueRecoveryCode(email);
    QVERIFY(!code.isEmpty());
    tx::DeepLinkReceiver::instance().deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));
    QTRY_COMPARE(s->pageName(), QString("ResetPasswordPage"));
    QCOMPARE(appRouter().currentLocation(), QString("/reset-password"));
    // The code in the link has opened a session, and the new password is saved under it.
    QVERIFY(s->auth().isSignedIn());

    struct Attempt {
      QString password, confirmation, message;
    };
    // "12345" is one character short of 6. " newpass" and "newpass" would be equal once trimmed,
    // so their refusal shows that the fields are compared as typed. Six blanks are long enough as
    // typed yet still refused, so the length is taken after trimming.
    const QList<Attempt> refused = {
        {"12345", "12345", "كلمة المرور يجب أن تحتوي على 6 أحرف على الأقل."},
        {" newpass", "newpass", "كلمتا المرور غير متطابقتين."},
        {"      ", "      ", "كلمة المرور يجب أن تحتوي على 6 أحرف على الأقل."},
    };
    for (const Attempt& a : refused) {
      // A bar left by the previous attempt must not pass for the answer to this one.
      tx::SnackBar::hideCurrent(s->app.get());
      type("newPasswordField", a.password);
      type("confirmPasswordField", a.confirmation);
      button("savePasswordButton")->click();
      QTRY_COMPARE(snack(), a.message);
      QTRY_VERIFY(button("savePasswordButton")->isEnabled());
    }
    QCOMPARE(s->backend().requestsTo(QStringLiteral("/auth/v1/user"), QStringLiteral("PUT")).size(), 0);

    // Both fields hold the same blanks, so they match. The password is then sent trimmed, as
    // "new-pass", unlike on the sign-in page, which sends what was typed.
    type("newPasswordField", " new-pass ");
    type("confirmPasswordField", " new-pass ");
    button("savePasswordButton")->click();
    QTRY_VERIFY(s->dialog());
    dialog = s->dialog();
    QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), QString("تم تغيير كلمة المرور"));
    QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(),
             QString("تم تحديث كلمة المرور بنجاح.\nيمكنك الآن تسجيل الدخول باستخدام كلمة المرور الجديدة."));
    QCOMPARE(dialog->findChild<QPushButton*>("dialogButton")->text(), QString("تسجيل الدخول"));
    // Closing the dialog any way leads on.
    dialog->reject();
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    QVERIFY(!s->auth().isSignedIn());
    // None of the refused attempts sent a PUT, so entry 0 is the accepted one.
    const tx::Json put = s->backend().requestsTo(QStringLiteral("/auth/v1/user"), QStringLiteral("PUT"))[0].json();
    QCOMPARE(tx::textOf(put, "password"), QString("new-pass"));
    // Signing in shows that the backend really stored the trimmed password; the next init() signs
    // out again.
    testing::await(s->auth().signInWithPassword(email, QStringLiteral("new-pass")));
  }

  // The new password is saved but the auth service refuses the sign-out that follows: the user is
  // still told the password changed, this client forgets the session, and the sign-in page opens.
  void savedPasswordOutlivesARefusedSignOut() {
    const QString email = AppFixture::emailOf(s->fx.addUser(Role::Parent, QStringLiteral("refused-logout")));
    testing::await(s->auth().resetPasswordForEmail(email, QStringLiteral("talvorix://reset-password")));
    const QString code = s->backend().auth().issueRecoveryCode(email);
    tx::DeepLinkReceiver::instance().deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));
    QTRY_COMPARE(s->pageName(), QString("ResetPasswordPage"));
    // The page can be in place before the navigation has ended, so both are awaited before typing
    // into its fields.
    QTRY_VERIFY(!appRouter().isNavigating());

    type("newPasswordField", "brand-new");
    type("confirmPasswordField", "brand-new");
    button("savePasswordButton")->click();
    QTRY_VERIFY(s->dialog());
    QCOMPARE(s->dialog()->findChild<QLabel*>("dialogTitle")->text(), QString("تم تغيير كلمة المرور"));
    // From here on the service turns the session's token away.
    s->backend().auth().expireAllAccessTokens();
    // Set up before the click so that the logout cannot be missed. In each recorded call, argument
    // 1 is read as the path and argument 2 as the status.
    QSignalSpy handled(&s->backend(), &lb::LocalBackend::requestHandled);
    s->dialog()->findChild<QPushButton*>("dialogButton")->click();

    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    QTRY_VERIFY(!appRouter().isNavigating());
    QCOMPARE(s->pageName(), QString("LoginPage"));
    QVERIFY(!s->auth().isSignedIn());
    // Other requests may be handled in the same span, so the loop looks for one refused logout
    // among them. Without this check the case would also pass if the sign-out had simply worked.
    bool logoutRefused = false;
    for (const auto& call : handled)
      logoutRefused =
          logoutRefused || (call[1].toString() == QLatin1String("/auth/v1/logout") && call[2].toInt() == 401);
    QVERIFY(logoutRefused);
    // Neither a message nor a dialog may tell the user of the refused sign-out.
    QCOMPARE(snack(), QString());
    QVERIFY(!s->dialog());
    testing::await(s->auth().signInWithPassword(email, QStringLiteral("brand-new")));
  }

  // A recovery link that arrives while someone is signed in elsewhere still opens the reset page.
  void recoveryEventFromAnyPage() {
    const QString email = AppFixture::emailOf(s->fx.signInAs(Role::Parent, QStringLiteral("busy-parent")));
    SHELL_GO(QStringLiteral("/parent"));
    QCOMPARE(appRouter().currentLocation(), QString("/parent"));
    testing::await(s->auth().resetPasswordForEmail(email, QStringLiteral("talvorix://reset-password")));
    const QString code = s->backend().auth().issueRecoveryCode(email);
    tx::DeepLinkReceiver::instance().deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));
    QTRY_COMPARE(appRouter().currentLocation(), QString("/reset-password"));
    QTRY_VERIFY(!appRouter().isNavigating());
    QCOMPARE(s->pageName(), QString("ResetPasswordPage"));
  }

  // The reset mail cannot be asked for: the dialog says so with the auth failure's message.
  void resetMailFailure() {
    // Lives to the end of the case because the page below is built on its services; the last line
    // navigates away before it is destroyed.
    DeadBackend dead(*s->fx.secrets);
    s->navigator()->replaceAll(new ForgotPasswordPage(*dead.services), QStringLiteral("/forgot-password"));
    QCOMPARE(s->pageName(), QString("ForgotPasswordPage"));
    type("emailField", "someone@example.com");
    button("sendResetLinkButton")->click();
    QTRY_VERIFY(s->dialog());
    QCOMPARE(s->dialog()->findChild<QLabel*>("dialogTitle")->text(), QString("تعذر إرسال الرابط"));
    QVERIFY(!s->dialog()->findChild<QLabel*>("dialogText")->text().isEmpty());
    s->dialog()->findChild<QPushButton*>("dialogButton")->click();
    // A failed request gives the button back once the dialog is closed, so the user can try again.
    QTRY_VERIFY(button("sendResetLinkButton")->isEnabled());
    SHELL_GO(QStringLiteral("/login"));
  }
};

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it is included
// below, after the definition.
QTEST_MAIN(TstAuthPages)
#include "tst_auth_pages.moc"
