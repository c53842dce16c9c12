/*
 * One backend process and one client window, both made in initTestCase, serve every sign-in row.
 * The backend prints the address it listens on, and the test reads that address from its output
 * and hands it to the client together with the key the backend was started with. The backend's
 * certificate has to be trusted before the client starts. Each row expects the sign-in page at its
 * start and signs out at its end, so the rows share one window and run in turn.
 */
#include "platform/net/trust.h"
#include "app/core/routing/app_router.h"
#include "app/main/main.h"
#include "platform/net/http.h"
#include "platform/ui/snack_bar.h"
#include "platform/store/box_store.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTest>

// Starts the demo backend program with the demo seed over TLS (certificate made by the set-up
// script), starts the client against it, and signs in as every demo account through the real
// sign-in page, saving a screenshot of each home.
class TstFirstRun : public QObject {
  Q_OBJECT
  QProcess backend;
  QString baseUrl;
  // Null until startClient has delivered the window; this class owns it and deletes it in
  // cleanupTestCase.
  QWidget* root = nullptr;

  static QString screensDir() {
    QString dir = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR") + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
  }

 private slots:
  void initTestCase() {
    const QString tls = testing::scratchDir("first-run-tls");
    QProcess makeTls;
    makeTls.start("bash", {QStringLiteral(TALVORIX_SOURCE_DIR) + "/scripts/demo-tls.sh", tls});
    QVERIFY(makeTls.waitForFinished(60000));
    // waitForFinished is also true for a script that ended with an error, so the exit code is
    // checked separately.
    QCOMPARE(makeTls.exitCode(), 0);

    backend.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 leaves the choice of a free port to the system, so no fixed number can clash; the
    // real one is read from the output below.
    backend.start(LOCAL_BACKEND_PROGRAM,
                  {"--demo", "--seed", QStringLiteral(TALVORIX_SOURCE_DIR) + "/localbackend/demo/seed.json", "--seed",
                   QStringLiteral(TALVORIX_SOURCE_DIR) + "/localbackend/demo/seed.d", "--port", "0", "--key",
                   "talvorix-demo-publishable-key", "--cert", tls + "/cert.pem", "--private-key", tls + "/key.pem"});
    QVERIFY(backend.waitForStarted());
    const QRegularExpression listening(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+)"));
    // peek leaves the bytes in the buffer, so each retry matches against the output from its
    // start, and readAllStandardOutput below still finds the line to capture the address from.
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(QString::fromUtf8(backend.peek(4096))).hasMatch(), 10000);
    baseUrl = listening.match(QString::fromUtf8(backend.readAllStandardOutput())).captured(1);

    QFile cert(tls + "/cert.pem");
    QVERIFY(cert.open(QIODevice::ReadOnly));
    tx::addTrustedCertificatePem(cert.readAll());
    tx::applyTrustedCertificates();

    tx::SecureStore::install(std::make_shared<tx::MemorySecureStore>());
    tx::BoxStore::close();
    root = testing::await(startClient(testing::scratchDir("first-run-data"), baseUrl, "talvorix-demo-publishable-key"));
    QVERIFY(root);
    root->resize(1280, 720);
    root->show();
  }

  void cleanupTestCase() {
    // Qt Test runs this even when initTestCase failed, and deleting a null root does nothing. The
    // window goes first, while its backend is still up.
    delete root;
    backend.kill();
    backend.waitForFinished();
  }

  void signInAsEachRole_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("home");
    QTest::addRow("admin") << "admin@talvorix.demo"
                           << "demo-admin-2026"
                           << "/admin";
    // An assistant lands on the same home as the administrator, so the row's tag, not its home,
    // names the screenshot.
    QTest::addRow("assistant") << "assistant@talvorix.demo"
                               << "demo-assistant-2026"
                               << "/admin";
    QTest::addRow("teacher") << "teacher@talvorix.demo"
                             << "demo-teacher-2026"
                             << "/teacher";
    QTest::addRow("student") << "student@talvorix.demo"
                             << "demo-student-2026"
                             << "/student";
    QTest::addRow("parent") << "parent@talvorix.demo"
                            << "demo-parent-2026"
                            << "/parent";
  }
  void signInAsEachRole() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, home);
    QTRY_COMPARE_WITH_TIMEOUT(appRouter().currentLocation(), QString("/login"), 10000);
    QLineEdit* emailField = nullptr;
    // The lookup is repeated on each try, so a field that appears only after the location has
    // changed is still found; the pointer is kept for the typing below.
    QTRY_VERIFY((emailField = root->findChild<QLineEdit*>("emailField")) && emailField->isVisible());
    auto* passwordField = root->findChild<QLineEdit*>("passwordField");
    auto* login = root->findChild<QPushButton*>("loginButton");
    QVERIFY(passwordField && login);
    emailField->setText(email);
    passwordField->setText(password);
    QTest::mouseClick(login, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(appRouter().currentLocation(), home, 15000);
    if (home == QLatin1String("/student")) {
      // The demo student's home lists the course the seed enrolled her in.
      QTRY_VERIFY_WITH_TIMEOUT(testing::labelWithText(root, QStringLiteral("الجبر للصف العاشر")), 15000);
      // And the attendance request the seed sent her comes up over the home; she confirms it.
      QDialog* prompt = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((prompt = root->findChild<QDialog*>("attendancePromptDialog")) && prompt->isVisible(),
                               10000);
      QTest::mouseClick(prompt->findChild<QPushButton*>("attendancePromptConfirm"), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(tx::SnackBar::currentText(root), QString("تم تأكيد حضورك بنجاح."), 10000);
    }
    QTest::qWait(200);  // let the home finish its first load before the picture
    const QString file = screensDir() + "/home_" + QString::fromLatin1(QTest::currentDataTag()) + ".png";
    QVERIFY(root->grab().save(file));

    testing::await(tx::BackendClient::instance().auth().signOut());
    // The router gets here without being told to by the test, and the next row starts by relying
    // on it.
    QTRY_COMPARE_WITH_TIMEOUT(appRouter().currentLocation(), QString("/login"), 10000);
  }
};

QTEST_MAIN(TstFirstRun)
#include "tst_first_run.moc"
