// The launcher passes its command line to the app, which must not read it as toolkit options:
// "-platform" naming a platform that does not exist, a style, a reversed layout or a session
// to restore must leave the client starting as it always does.
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

class TstHostArguments : public QObject {
  Q_OBJECT
 private slots:
  // The platform option comes once as two arguments and once joined by an equals sign; the last
  // row also puts a stray word behind "--".
  void argumentsAreIgnored_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("platform") << QStringList{"-platform", "no-such-platform"};
    QTest::addRow("platform, joined") << QStringList{"-platform=no-such-platform"};
    QTest::addRow("style and reverse") << QStringList{"-style", "no-such-style", "-reverse"};
    QTest::addRow("session and display") << QStringList{"-session", "x", "-display", ":999", "--", "stray"};
  }
  void argumentsAreIgnored() {
    QFETCH(QStringList, arguments);
    const QString home = testing::scratchDir(QStringLiteral("host-arguments-") + QTest::currentDataTag());
    for (const char* sub : {"data", "config", "runtime"}) QDir(home).mkpath(QString::fromLatin1(sub));
    // The XDG base directory rules ask for a runtime folder that its owner alone can enter.
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt lets a -platform argument override this variable, so a client that read its arguments
    // would try the missing platform instead of offscreen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    // Later rules win: debug output is off except for talvorix.startup.
    env.insert("QT_LOGGING_RULES", "*.debug=false;talvorix.startup.debug=true");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TALVORIX_LAUNCHER), arguments);
    QVERIFY(client.waitForStarted(10000));
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    while (!seen.contains("first frame of the sign-in page") && waited.elapsed() < 60000) {
      // waitForReadyRead is false after 200 quiet milliseconds as well as at the client's end, so
      // the process state decides whether to stop early; output left over is read after the loop.
      if (!client.waitForReadyRead(200) && client.state() == QProcess::NotRunning) break;
      seen += client.readAll();
    }
    seen += client.readAll();
    // Taken before kill, after which the client would not be running in any case.
    const bool running = client.state() == QProcess::Running;
    client.kill();
    client.waitForFinished(5000);
    QVERIFY2(seen.contains("first frame of the sign-in page"), seen.constData());
    QVERIFY2(running, "the client ended on its own");
    // The shared beginning matches both made-up names, no-such-platform and no-such-style, should
    // a toolkit complaint quote either.
    QVERIFY2(!seen.contains("no-such"), seen.constData());
  }
};

QTEST_GUILESS_MAIN(TstHostArguments)
#include "tst_host_arguments.moc"
