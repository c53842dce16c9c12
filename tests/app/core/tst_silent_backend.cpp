// A backend that takes every connection and never answers: each step the user waits on ends
// within the client's time limit with the network text, busy states end and buttons come back.
#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "tests/support/shell_fixture.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using shell::ShellFixture;
using testing::AppFixture;
using testing::Role;
using tx::Json;

namespace {
// Each case must be over well before this; the client's limit is set far below it.
constexpr int kWithin = 5000;
// A 5000 ms case has room for about sixteen of these 300 ms limits in a row, so a step that sends
// several requests one after another can still finish in time.
const auto kLimit = std::chrono::milliseconds(300);
}  // namespace

// All cases share one fixture, so init() has to undo what the case before left behind. Each case
// prepares its data while the backend still answers, and only then sets prefix to silence the step
// under test.
class TstSilentBackend : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;
  // The interceptor reads it at each request, so a new value applies from the next request on.
  QString prefix;  // requests whose path starts with it are never answered

  QString snack() const { return tx::SnackBar::currentText(s->app.get()); }

 private slots:
  void initTestCase() {
    s = std::make_unique<ShellFixture>();
    testing::await(s->auth().initialize());
    s->fx.client->setIdleTimeout(kLimit);
    s->backend().setInterceptor([this](const lb::Request& r) -> std::optional<lb::Reply> {
      // Every path starts with an empty string, so without the isEmpty() test a cleared prefix
      // would hang all requests.
      if (!prefix.isEmpty() && r.path.startsWith(prefix)) return lb::Reply::hangForever();
      return std::nullopt;
    });
  }
  void cleanupTestCase() {
    prefix.clear();
    s.reset();
  }
  void init() {
    // Comes before the sign-out, which may need an answer. A failed check returns from its case at
    // once, so a case can't be relied on to clear this itself.
    prefix.clear();
    s->setOnline(true);
    if (s->auth().isSignedIn()) testing::await(s->auth().signOut());
    SHELL_GO(QStringLiteral("/login"));
    tx::SnackBar::hideCurrent(s->app.get());
    // attendanceConfirmation() searches the whole history, where a message from an earlier case
    // could pass for its own.
    tx::SnackBar::clearHistory();
  }

  void clientLimitsEveryRequestByDefault() {
    tx::MemorySecureStore store;
    // A client of its own, because the fixture's already has the short test limit.
    tx::BackendClient fresh(QStringLiteral("https://x.example.co"), QStringLiteral("k"), store);
    QVERIFY(fresh.idleTimeout().count() > 0);
    QVERIFY(fresh.idleTimeout() <= std::chrono::milliseconds(30000));
  }

  void signIn() {
    s->fx.addUser(Role::Parent, QStringLiteral("silent-parent"));
    prefix = QStringLiteral("/auth/v1/token");
    s->find<QLineEdit>(QStringLiteral("emailField"))->setText(AppFixture::emailOf(QStringLiteral("silent-parent")));
    s->find<QLineEdit>(QStringLiteral("passwordField"))->setText(AppFixture::password);
    auto* button = s->find<QAbstractButton>(QStringLiteral("loginButton"));
    QElapsedTimer took;
    took.start();
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(snack(), AppErrorMessage::networkMessage, kWithin);
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!s->auth().isSignedIn());
    QCOMPARE(appRouter().currentLocation(), QString("/login"));
  }

  void pageLoad() {
    s->fx.signInAs(Role::Student, QStringLiteral("silent-student"));
    prefix = QStringLiteral("/rest/v1/");
    auto* page = new StudentSchedulePage(*s->fx.services);
    s->navigator()->push(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<PageLoad*>()->isBusy(), kWithin);
    QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("errorView")));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("errorText"))->text(), AppErrorMessage::networkMessage);
    prefix.clear();
    s->navigator()->requestPop();
  }

  void attendanceConfirmation() {
    const QString student = s->fx.addUser(Role::Student, QStringLiteral("silent-confirm"));
    Json row{{"id", "silent-n1"},
             {"user_id", tx::toStd(student)},
             {"title", "طلب تأكيد حضور"},
             {"type", "attendance_confirmation"},
             {"data", Json{{"request_id", "rq-silent"}}},
             {"is_read", false},
             {"created_at", "2025-03-07T10:00:00Z"},
             {"body", "احضر"}};
    // Stored before the sign-in, so the unread request is already waiting when the student's
    // session starts.
    s->backend().db().insert("notifications", row);
    testing::await(s->auth().signInWithPassword(AppFixture::emailOf(student), AppFixture::password));
    QDialog* prompt = nullptr;
    // The lookup is repeated on each poll, and the null test guards isVisible() until the dialog
    // exists.
    QTRY_VERIFY((prompt = s->app->findChild<QDialog*>(QStringLiteral("attendancePromptDialog"))) &&
                prompt->isVisible());
    // Only the confirmation call hangs; the requests that bring up the prompt have been answered
    // by now.
    prefix = QStringLiteral("/rest/v1/rpc/student_confirm_attendance_request");
    // Turns null if the dialog is deleted, so the last check accepts a deleted dialog as well as a
    // hidden one without touching freed memory.
    QPointer<QDialog> closed(prompt);
    prompt->findChild<QPushButton*>(QStringLiteral("attendancePromptConfirm"))->click();
    // Looks in the history because the message may no longer be the current one when the poll
    // runs.
    QTRY_VERIFY_WITH_TIMEOUT(
        tx::SnackBar::history().contains(QStringLiteral("تعذر تأكيد الحضور: ") + AppErrorMessage::networkMessage),
        kWithin);
    QTRY_VERIFY(!closed || !closed->isVisible());
  }
};

QTEST_MAIN(TstSilentBackend)
#include "tst_silent_backend.moc"
