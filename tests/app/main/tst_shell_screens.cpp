#include "app/core/theme/app_theme.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/page_host.h"

#include <QToolButton>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using shell::ShellFixture;
using testing::AppFixture;
using testing::Role;

namespace {

QImage pictureOf(QWidget* widget) {
  QCoreApplication::processEvents();
  return widget->grab().toImage();
}

}  // namespace

// The root view's pages as a user meets them: what they show at 1280x800 (each writes its
// screenshot), and the ways out of the role homes.
class TstShellScreens : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;

  void signOut() {
    if (s->auth().isSignedIn()) testing::await(s->auth().signOut());
    QTRY_VERIFY(!appRouter().isNavigating());
  }

 private slots:
  void initTestCase() {
    s = std::make_unique<ShellFixture>();
    s->setOnline(true);
  }
  void cleanupTestCase() { s.reset(); }
  void init() {
    signOut();
    s->setOnline(true);
    s->backend().clearRequests();
  }

  void signInPage() {
    SHELL_GO(QStringLiteral("/login"));
    QCOMPARE(s->pageName(), QString("LoginPage"));
    QVERIFY(AppTheme::cairoLoaded());
    QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
    // The toolkit's own components speak Arabic too.
    QDialogButtonBox standard(QDialogButtonBox::Cancel);
    const QString cancel = standard.button(QDialogButtonBox::Cancel)->text();
    QVERIFY2(!cancel.isEmpty() && cancel.front().script() == QChar::Script_Arabic, qPrintable(cancel));
    auto* button = s->find<QPushButton>(QStringLiteral("loginButton"));
    QCOMPARE(QFontInfo(button->font()).family(), QString("Cairo"));
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("login")));
    const QImage image = pictureOf(s->app.get());
    // The page background is the theme's.
    QCOMPARE(image.pixelColor(5, 5).name(), QString("#f7f8fc"));
    // Right to left: the e-mail label sits at the card's right side.
    auto* label = s->find<QLabel>(QStringLiteral("emailFieldLabel"));
    auto* field = s->find<QLineEdit>(QStringLiteral("emailField"));
    QVERIFY(label->mapTo(s->app.get(), QPoint(label->width(), 0)).x() >=
            field->mapTo(s->app.get(), QPoint(field->width(), 0)).x() - 2);
    // Both fields show their outline before anything is typed: the top edge of each is darker than
    // the white card around it. The caret waits in the e-mail field, so typing at once goes there.
    for (const char* name : {"emailField", "passwordField"}) {
      auto* edit = s->find<QLineEdit>(QString::fromLatin1(name));
      QCOMPARE(edit->window()->focusWidget() == edit, QLatin1String(name) == QLatin1String("emailField"));
      const QImage picture = pictureOf(edit);
      const QColor edge = picture.pixelColor(picture.width() / 2, 0);
      const QColor inside = picture.pixelColor(picture.width() / 2, picture.height() / 2);
      QVERIFY2(edge.lightness() < 200, qPrintable(QStringLiteral("%1 edge %2").arg(QLatin1String(name), edge.name())));
      QCOMPARE(inside.name(), QString("#ffffff"));
    }

    s->setOnline(false);
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("login_offline")));
    s->setOnline(true);
  }

  void recoveryPages() {
    SHELL_GO(QStringLiteral("/forgot-password"));
    QCOMPARE(s->pageName(), QString("ForgotPasswordPage"));
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("forgot_password")));
    SHELL_GO(QStringLiteral("/reset-password"));
    QCOMPARE(s->pageName(), QString("ResetPasswordPage"));
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("reset_password")));
  }

  void parentHome() {
    s->fx.signInAs(Role::Parent);
    SHELL_GO(QStringLiteral("/parent"));
    QCOMPARE(s->pageName(), QString("ParentDashboardPage"));
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("parent_home")));
  }

  void unauthorizedPage() {
    const QString id = s->fx.signInAs(Role::Teacher, QStringLiteral("suspended-teacher"));
    s->backend().db().update(QStringLiteral("profiles"),
                             [&](const tx::Json& row) { return tx::textOf(row, "id") == id; },
                             {{"status", "suspended"}});
    SHELL_GO(QStringLiteral("/teacher"));
    QCOMPARE(s->pageName(), QString("UnauthorizedPage"));
    auto* button = s->find<QPushButton>(QStringLiteral("unauthorizedSignOutButton"));
    QCOMPARE(button->text(), QString("تسجيل الخروج"));
    QVERIFY(!button->icon().isNull());
    QVERIFY(testing::saveScreenshot(s->app.get(), QStringLiteral("unauthorized")));
  }

  // The administration's homes: "/" leads the administrator and the assistant to "/admin", the
  // first page, whose sign-out reaches the auth service and leads to the sign-in page.
  void administrationHomes_data() {
    QTest::addColumn<int>("role");
    QTest::addRow("administrator") << int(Role::Admin);
    QTest::addRow("assistant") << int(Role::Assistant);
  }
  void administrationHomes() {
    QFETCH(int, role);
    s->fx.signInAs(Role(role));
    SHELL_GO(QStringLiteral("/"));
    QCOMPARE(appRouter().currentLocation(), QString("/admin"));
    QCOMPARE(s->pageName(), QString("AdminDashboardPage"));
    QWidget* shown = s->page();
    QCOMPARE(testing::textIn(shown, "adminHomeTitle"), QString("لوحة تحكم الإدارة"));
    // A home is the first page: nothing to go back to.
    auto* back = shown->findChild<QWidget*>("backButton");
    QVERIFY(!back || !back->isVisible());
    auto* signOut = shown->findChild<QToolButton*>("signOutButton");
    QVERIFY(signOut && signOut->isVisible());
    QCOMPARE(signOut->toolTip(), QString("تسجيل الخروج"));
    QVERIFY(!signOut->icon().isNull());

    signOut->click();
    QTRY_COMPARE(appRouter().currentLocation(), QString("/login"));
    QTRY_VERIFY(!appRouter().isNavigating());
    QCOMPARE(s->pageName(), QString("LoginPage"));
    QVERIFY(!s->auth().isSignedIn());
    QCOMPARE(s->backend().requestsTo(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST")).size(), 1);
  }
};

QTEST_MAIN(TstShellScreens)
#include "tst_shell_screens.moc"
