/*
 * Drives the application widget through the sign-in, password recovery and parent pages and saves
 * PNG images of them. One fixture serves the whole run, so the connection state, accounts and
 * session that one slot leaves behind carry over into the next. The sign-in slot also checks
 * script, font, background colour and right-to-left placement, while the other slots check the
 * page name before they grab.
 */
#include "app/core/theme/app_theme.h"
#include "shell_fixture.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>

using shell::ShellFixture;

// Grabs the sign-in page and the parent home to PNG files in the build folder for a reviewer.
class TstShellScreens : public QObject {
  Q_OBJECT
  std::unique_ptr<ShellFixture> s;
  QString folder;

  // The short wait runs the event loop so that pending layout and paint work is done before the
  // widget is rendered.
  QImage grab(const QString& name) {
    QTest::qWait(50);
    const QImage image = s->app->grab().toImage();
    image.save(folder + QLatin1Char('/') + name);
    return image;
  }

 private slots:
  void initTestCase() {
    QString base = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
    // Without the build folder variable the images go under the system's temporary folder.
    if (base.isEmpty()) base = QDir::tempPath();
    folder = base + QStringLiteral("/screens");
    QDir().mkpath(folder);
    s = std::make_unique<ShellFixture>();
    s->app->resize(1280, 720);
    s->setOnline(true);
  }
  void cleanupTestCase() { s.reset(); }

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
    // QFontInfo reports the font actually used, so a silent fallback to another family would show
    // here.
    QCOMPARE(QFontInfo(button->font()).family(), QString("Cairo"));
    const QImage image = grab(QStringLiteral("sign_in.png"));
    // The page background is the theme's.
    QCOMPARE(image.pixelColor(5, 5).name(), QString("#f7f8fc"));
    // Right to left: the e-mail label sits at the card's right side.
    auto* label = s->find<QLabel>(QStringLiteral("emailFieldLabel"));
    // Both right edges are mapped into the root widget to be comparable, with 2 pixels of slack: a
    // field ending at 900 accepts a label ending at 898.
    auto* field = s->find<QWidget>(QStringLiteral("emailField"));
    QVERIFY(label->mapTo(s->app.get(), QPoint(label->width(), 0)).x() >=
            field->mapTo(s->app.get(), QPoint(field->width(), 0)).x() - 2);

    s->setOnline(false);
    grab(QStringLiteral("sign_in_offline.png"));
    // The fixture is shared, so later slots need the connection back.
    s->setOnline(true);
  }

  void recoveryPages() {
    SHELL_GO(QStringLiteral("/forgot-password"));
    QCOMPARE(s->pageName(), QString("ForgotPasswordPage"));
    grab(QStringLiteral("forgot_password.png"));
    SHELL_GO(QStringLiteral("/reset-password"));
    QCOMPARE(s->pageName(), QString("ResetPasswordPage"));
    grab(QStringLiteral("reset_password.png"));
  }

  void parentHome() {
    s->addUser(QStringLiteral("parent@example.com"), QStringLiteral("parent"));
    s->signIn(QStringLiteral("parent@example.com"));
    SHELL_GO(QStringLiteral("/parent"));
    QCOMPARE(s->pageName(), QString("ParentDashboardPage"));
    grab(QStringLiteral("parent_home.png"));
  }
};

QTEST_MAIN(TstShellScreens)
#include "tst_shell_screens.moc"
