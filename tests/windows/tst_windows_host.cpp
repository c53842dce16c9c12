// The Windows host program (host/windows/), cross-built, run under wine on a private virtual display
// with the stand-in engine library beside it. The stand-in logs every call the program makes (and
// a stand-in dwmapi.dll the title-bar attribute); the tests read that log, the exit code and the
// program's standard error.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kWindowsBuild = QStringLiteral(TALVORIX_WINDOWS_BUILD_DIR);
const QString kPrefix = QStringLiteral(TALVORIX_WINE_PREFIX);
const QString kPersonalize = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
// Values kept under the placement key, by name ("Left" -> 300).
using Placement = QMap<QString, int>;
// Where the program keeps the window's placement: the user's own settings of the app.
const QString kPlacement = QStringLiteral("HKCU\\Software\\talvorix\\talvorix\\Window");

struct Run {
  int exitCode = -1;
  QByteArray standardOutput;
  QByteArray standardError;
  QStringList log;

  // What the program said and logged, for a failure message: an exit code alone says nothing of
  // whether wine or the program gave it.
  QString describe() const {
    return QStringLiteral("exit code %1\nstandard error:\n%2\nstandard output:\n%3\nlog:\n%4")
        .arg(exitCode)
        .arg(QString::fromLocal8Bit(standardError.right(2000)), QString::fromLocal8Bit(standardOutput.right(2000)),
             log.join(QLatin1Char('\n')));
  }

  // The first log line that starts with prefix (empty when none does).
  QString line(const QString& prefix) const {
    for (const QString& entry : log) {
      if (entry.startsWith(prefix)) return entry;
    }
    return {};
  }
  QStringList lines(const QString& prefix) const {
    QStringList found;
    for (const QString& entry : log) {
      if (entry.startsWith(prefix)) found << entry;
    }
    return found;
  }
  int indexOf(const QString& prefix) const {
    for (int i = 0; i < log.size(); ++i) {
      if (log[i].startsWith(prefix)) return i;
    }
    return -1;
  }
};

// "key=value" out of a log line.
QString field(const QString& line, const QString& key) {
  for (const QString& part : line.split(QLatin1Char(' '))) {
    if (part.startsWith(key + QLatin1Char('='))) return part.mid(key.size() + 1);
  }
  return {};
}

QString sizeOf(const QString& rect) { return rect.section(QLatin1Char(','), 2); }

}  // namespace

class TestWindowsHost : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void argumentsReachTheEngineInTheirPositions_data();
  void argumentsReachTheEngineInTheirPositions();
  void windowIsScaledByTheMonitorsDpi_data();
  void windowIsScaledByTheMonitorsDpi();
  void windowComesBackWhereTheUserLeftIt_data();
  void windowComesBackWhereTheUserLeftIt();
  void pluginsAreRegisteredInOrderBeforeTheFirstFrame();
  void closingTheWindowReleasesTheControllerAndExitsZero();
  void controllerFailureExitsOneWithoutAWindow();
  void titleBarFollowsTheAppsThemeSetting_data();
  void titleBarFollowsTheAppsThemeSetting();
  void hostWindowAnswersTheSystemsMessages();
  void versionAndManifestResources();
  void dataFolderIsBesideTheProgram();
  void releaseProgramCarriesNoDebugSections();
  void toUtf8_data();
  void toUtf8();

 private:
  QProcessEnvironment wineEnvironment() const;
  QByteArray runWine(const QStringList& arguments, const QProcessEnvironment& environment, int* exitCode = nullptr,
                     QByteArray* standardError = nullptr) const;
  Run runHost(const QStringList& arguments, const QMap<QString, QString>& switches = {}) const;
  void setLightTheme(const QString& value) const;
  void setPlacement(const Placement& values) const;
  Placement placement() const;

  QProcess display_;
  QString displayName_;
  QTemporaryDir work_;
  QString runDir_;
  // Where the program is started from and by which path: its own folder and its name, unless a
  // test starts it from elsewhere.
  QString startFolder_;
  QString programPath_ = QStringLiteral("talvorix.exe");
};

QProcessEnvironment TestWindowsHost::wineEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& key : environment.keys()) {
    if (key.startsWith(QLatin1String("TVX_"))) environment.remove(key);
  }
  environment.insert(QStringLiteral("WINEPREFIX"), kPrefix);
  environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  environment.insert(QStringLiteral("DISPLAY"), displayName_);
  // No .NET or HTML engine installer at prefix creation; the program's dwmapi.dll is the stand-in.
  environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;dwmapi=n"));
  environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return environment;
}

QByteArray TestWindowsHost::runWine(const QStringList& arguments, const QProcessEnvironment& environment, int* exitCode,
                                    QByteArray* standardError) const {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(startFolder_.isEmpty() ? runDir_ : startFolder_);
  process.start(QStringLiteral(TALVORIX_WINE), arguments);
  if (!process.waitForFinished(90000)) {
    process.kill();
    process.waitForFinished();
    qWarning() << "wine" << arguments << "did not finish";
  }
  if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (standardError) *standardError = process.readAllStandardError();
  return process.readAllStandardOutput();
}

Run TestWindowsHost::runHost(const QStringList& arguments, const QMap<QString, QString>& switches) const {
  const QString logPath = work_.filePath(QStringLiteral("standin.log"));
  QFile::remove(logPath);
  QProcessEnvironment environment = wineEnvironment();
  environment.insert(QStringLiteral("TVX_STANDIN_LOG"), QStringLiteral("Z:") + logPath);
  for (auto it = switches.begin(); it != switches.end(); ++it) environment.insert(it.key(), it.value());

  Run run;
  run.standardOutput = runWine(QStringList{programPath_} + arguments, environment, &run.exitCode, &run.standardError);
  QFile log(logPath);
  if (log.open(QIODevice::ReadOnly)) {
    run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  return run;
}

void TestWindowsHost::setLightTheme(const QString& value) const {
  const QStringList arguments = value.isEmpty() ? QStringList{QStringLiteral("reg"),
                                                              QStringLiteral("delete"),
                                                              kPersonalize,
                                                              QStringLiteral("/v"),
                                                              QStringLiteral("AppsUseLightTheme"),
                                                              QStringLiteral("/f")}
                                                : QStringList{QStringLiteral("reg"),
                                                              QStringLiteral("add"),
                                                              kPersonalize,
                                                              QStringLiteral("/v"),
                                                              QStringLiteral("AppsUseLightTheme"),
                                                              QStringLiteral("/t"),
                                                              QStringLiteral("REG_DWORD"),
                                                              QStringLiteral("/d"),
                                                              value,
                                                              QStringLiteral("/f")};
  int exitCode = -1;
  runWine(arguments, wineEnvironment(), &exitCode);
  // Deleting a value that is not there fails, and is what was asked for. Wine's own "reg" has been
  // seen to fail an add once on a busy machine and succeed when asked again: it is asked twice
  // more before the test gives up.
  for (int retry = 0; !value.isEmpty() && exitCode != 0 && retry < 2; ++retry)
    runWine(arguments, wineEnvironment(), &exitCode);
  if (!value.isEmpty()) QCOMPARE(exitCode, 0);
}

void TestWindowsHost::setPlacement(const Placement& values) const {
  runWine({QStringLiteral("reg"), QStringLiteral("delete"), kPlacement, QStringLiteral("/f")}, wineEnvironment());
  for (auto it = values.begin(); it != values.end(); ++it) {
    int exitCode = -1;
    const QStringList arguments{QStringLiteral("reg"), QStringLiteral("add"), kPlacement, QStringLiteral("/v"),
                                it.key(), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                                QString::number(it.value()), QStringLiteral("/f")};
    for (int attempt = 0; attempt < 3 && exitCode != 0; ++attempt) runWine(arguments, wineEnvironment(), &exitCode);
    QCOMPARE(exitCode, 0);
  }
}

// The values kept under the placement key ("Left" -> 100, ...), as wine's "reg query" lists them.
Placement TestWindowsHost::placement() const {
  const QString listed = QString::fromLocal8Bit(
      runWine({QStringLiteral("reg"), QStringLiteral("query"), kPlacement}, wineEnvironment()));
  Placement values;
  for (const QString& line : listed.split(QLatin1Char('\n'))) {
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() == 3 && parts[1] == QLatin1String("REG_DWORD"))
      values[parts[0]] = static_cast<int>(parts[2].toUInt(nullptr, 0));
  }
  return values;
}

void TestWindowsHost::initTestCase() {
  QVERIFY(work_.isValid());

  // A display of our own: the first free number, reported by the server itself.
  const QString displayFile = work_.filePath(QStringLiteral("display"));
  display_.start(
      QStringLiteral("sh"),
      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" -displayfd 3 -nolisten tcp -screen 0 2560x1440x24 3>\"$1\""),
       QStringLiteral(TALVORIX_XVFB), displayFile});
  QVERIFY(display_.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(QFile(displayFile).size() > 0, 20000);
  QFile number(displayFile);
  QVERIFY(number.open(QIODevice::ReadOnly));
  displayName_ = QStringLiteral(":") + QString::fromLatin1(number.readAll().trimmed());

  // The program's files with the test's stand-ins beside it.
  runDir_ = work_.filePath(QStringLiteral("run"));
  QVERIFY(QDir().mkpath(runDir_));
  for (const QString& folder : {QStringLiteral("bin"), QStringLiteral("testbin")}) {
    const QDir from(kWindowsBuild + QLatin1Char('/') + folder);
    const QStringList files = from.entryList(QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable(from.path()));
    for (const QString& file : files) {
      QVERIFY(QFile::copy(from.filePath(file), runDir_ + QLatin1Char('/') + file));
    }
  }

  // A wineserver left from a broken run would still talk to its dead display. A server belongs to
  // its prefix: without the prefix in its environment, -k stops another one (or none).
  QProcess stale;
  stale.setProcessEnvironment(wineEnvironment());
  stale.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-k")});
  QVERIFY(stale.waitForFinished(60000));

  // The prefix is made once for the build folder; a half-made one (no marker) is made again.
  const QString marker = kPrefix + QStringLiteral("/.talvorix-ready");
  if (!QFile::exists(marker)) {
    QDir(kPrefix).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    int exitCode = -1;
    runWine({QStringLiteral("wineboot"), QStringLiteral("--init")}, wineEnvironment(), &exitCode);
    QCOMPARE(exitCode, 0);
    QFile ready(marker);
    QVERIFY(ready.open(QIODevice::WriteOnly));
    qInfo("wine prefix made in %lld ms", static_cast<long long>(timer.elapsed()));
  }
  // One server for all the runs, instead of a start and a stop around each (it puts itself in the
  // background).
  QProcess server;
  server.setProcessEnvironment(wineEnvironment());
  server.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-p")});
  QVERIFY(server.waitForFinished(30000));

  // Without a window manager on the display, wine waits two seconds for one at every window it
  // hides; unmanaged windows are hidden at once.
  int exitCode = -1;
  runWine({QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\X11 Driver"),
           QStringLiteral("/v"), QStringLiteral("Managed"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
           QStringLiteral("/d"), QStringLiteral("N"), QStringLiteral("/f")},
          wineEnvironment(), &exitCode);
  QCOMPARE(exitCode, 0);
}

void TestWindowsHost::cleanupTestCase() {
  if (!displayName_.isEmpty()) {
    QProcess stop;
    stop.setProcessEnvironment(wineEnvironment());
    stop.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-k")});
    stop.waitForFinished();
  }
  display_.kill();
  display_.waitForFinished();
}

void TestWindowsHost::argumentsReachTheEngineInTheirPositions_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addRow("a b") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
  QTest::addRow("\"x y\" \"\"") << QStringList{QStringLiteral("x y"), QString()};
  QTest::addRow("none") << QStringList{};
  QTest::addRow("Arabic") << QStringList{QStringLiteral("سلام"), QStringLiteral("--x")};
}

void TestWindowsHost::argumentsReachTheEngineInTheirPositions() {
  QFETCH(QStringList, arguments);
  const Run run = runHost(arguments, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

  const QString engine = run.line(QStringLiteral("engine "));
  QCOMPARE(field(engine, QStringLiteral("argc")), QString::number(arguments.size()));
  // The program name is not among them, and the engine's files lie in "data" beside the program.
  QVERIFY(field(engine, QStringLiteral("app")).endsWith(QStringLiteral("\\run\\data\\app.so")));
  QVERIFY(field(engine, QStringLiteral("icu")).endsWith(QStringLiteral("\\run\\data\\icudtl.dat")));
  QCOMPARE(field(engine, QStringLiteral("entry")), QString());
  QStringList expected;
  for (int i = 0; i < arguments.size(); ++i) {
    expected << QStringLiteral("arg %1 [%2]").arg(i).arg(QString::fromLatin1(arguments[i].toUtf8().toHex()));
  }
  QCOMPARE(run.lines(QStringLiteral("arg ")), expected);
}

void TestWindowsHost::windowIsScaledByTheMonitorsDpi_data() {
  QTest::addColumn<QString>("dpi");
  QTest::addColumn<QString>("outer");
  QTest::addRow("96") << QStringLiteral("96") << QStringLiteral("10,10,1280x720");
  // 12.5 is cut to 12.
  QTest::addRow("120") << QStringLiteral("120") << QStringLiteral("12,12,1600x900");
  QTest::addRow("144") << QStringLiteral("144") << QStringLiteral("15,15,1920x1080");
  QTest::addRow("168") << QStringLiteral("168") << QStringLiteral("17,17,2240x1260");
  // 3840 x 2160 at (30, 30) would not fit the 2560 x 1440 screen: the window takes the work area
  // (the whole screen here, which has no task bar) and no more.
  QTest::addRow("288") << QStringLiteral("288") << QStringLiteral("0,0,2560x1440");
}

void TestWindowsHost::windowIsScaledByTheMonitorsDpi() {
  QFETCH(QString, dpi);
  QFETCH(QString, outer);
  setPlacement({});
  const Run run = runHost(
      {}, {{QStringLiteral("TVX_STANDIN_DPI"), dpi}, {QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  QCOMPARE(run.line(QStringLiteral("dpi ")), QStringLiteral("dpi monitor=1 dpi=") + dpi);

  // Hidden until the engine's first frame, shown by it.
  const QString frame = run.line(QStringLiteral("frame "));
  QVERIFY2(!frame.isEmpty(), qPrintable(run.log.join(QLatin1Char('\n'))));
  QCOMPARE(field(frame, QStringLiteral("top")), QStringLiteral("Talvorix"));
  QCOMPARE(field(frame, QStringLiteral("visible")), QStringLiteral("0"));
  QCOMPARE(field(frame, QStringLiteral("outer")), outer);
  QCOMPARE(run.line(QStringLiteral("shown ")), QStringLiteral("shown visible=1"));

  // The controller is made at the client size (inside the frame), and its view fills the client
  // area as the window's child.
  const QString client = field(frame, QStringLiteral("client"));
  QVERIFY(client.startsWith(QStringLiteral("0,0,")));
  QCOMPARE(run.line(QStringLiteral("controller ")), QStringLiteral("controller ") + sizeOf(client));
  QVERIFY(sizeOf(client) != sizeOf(outer));
  QCOMPARE(field(frame, QStringLiteral("content")), client);
  QCOMPARE(field(frame, QStringLiteral("child")), QStringLiteral("1"));
  QCOMPARE(field(frame, QStringLiteral("icon")), QStringLiteral("1"));
}

// The window opens where and as the user closed it; what a screen could not show, or what is not
// a placement at all, gives the first start's window.
void TestWindowsHost::windowComesBackWhereTheUserLeftIt_data() {
  QTest::addColumn<Placement>("kept");
  QTest::addColumn<QString>("outer");
  QTest::addColumn<bool>("maximized");
  const QString first = QStringLiteral("10,10,1280x720");
  QTest::addRow("nothing kept") << Placement{} << first << false;
  QTest::addRow("moved and resized")
      << Placement{{"Left", 300}, {"Top", 200}, {"Width", 1000}, {"Height", 600}, {"Maximized", 0}}
      << QStringLiteral("300,200,1000x600") << false;
  QTest::addRow("hanging over the screen's edge")
      << Placement{{"Left", 2000}, {"Top", 1200}, {"Width", 1000}, {"Height", 600}, {"Maximized", 0}}
      << QStringLiteral("1560,840,1000x600") << false;
  QTest::addRow("off every screen")
      << Placement{{"Left", 9000}, {"Top", 9000}, {"Width", 1000}, {"Height", 600}, {"Maximized", 0}}
      << first << false;
  QTest::addRow("too small to be a window")
      << Placement{{"Left", 300}, {"Top", 200}, {"Width", 20}, {"Height", 600}} << first << false;
  QTest::addRow("a value missing") << Placement{{"Left", 300}, {"Top", 200}, {"Width", 1000}} << first
                                   << false;
  QTest::addRow("maximised")
      << Placement{{"Left", 300}, {"Top", 200}, {"Width", 1000}, {"Height", 600}, {"Maximized", 1}}
      << QString() << true;
}

void TestWindowsHost::windowComesBackWhereTheUserLeftIt() {
  QFETCH(Placement, kept);
  QFETCH(QString, outer);
  QFETCH(bool, maximized);
  setPlacement(kept);
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  const QString frame = run.line(QStringLiteral("frame "));
  // The engine's view is made at the size the window is shown at, maximised or not.
  QCOMPARE(run.line(QStringLiteral("controller ")),
           QStringLiteral("controller ") + sizeOf(field(frame, QStringLiteral("client"))));
  QCOMPARE(run.line(QStringLiteral("shown-state ")),
           QStringLiteral("shown-state zoomed=%1").arg(maximized ? 1 : 0));
  if (!outer.isEmpty()) QCOMPARE(field(frame, QStringLiteral("outer")), outer);

  // Closed, the window keeps where it was for the next start.
  const Placement saved = placement();
  QCOMPARE(saved.value(QStringLiteral("Maximized"), -1), maximized ? 1 : 0);
  if (maximized) {
    QCOMPARE(saved.value(QStringLiteral("Left")), 300);
    QCOMPARE(saved.value(QStringLiteral("Width")), 1000);
  } else {
    const QString kept = QStringLiteral("%1,%2,%3x%4")
                             .arg(saved.value(QStringLiteral("Left")))
                             .arg(saved.value(QStringLiteral("Top")))
                             .arg(saved.value(QStringLiteral("Width")))
                             .arg(saved.value(QStringLiteral("Height")));
    QCOMPARE(kept, field(frame, QStringLiteral("outer")));
  }
}

void TestWindowsHost::pluginsAreRegisteredInOrderBeforeTheFirstFrame() {
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  const QStringList expected{
      QStringLiteral("register deep-link registrar=DeepLinkReceiverPlugin"),
      QStringLiteral("register secure-store registrar=SecureKeyStorePlugin"),
      QStringLiteral("register printing registrar=PrintingPlugin"),
      QStringLiteral("register url-launcher registrar=UrlLauncherPlugin"),
      QStringLiteral("register video-player registrar=VideoPlayerPlugin"),
  };
  QCOMPARE(run.lines(QStringLiteral("register ")), expected);
  QVERIFY(run.indexOf(QStringLiteral("controller ")) < run.indexOf(QStringLiteral("register ")));
  // The callback is set before the redraw that makes sure it fires.
  QVERIFY(run.indexOf(QStringLiteral("register video-player")) < run.indexOf(QStringLiteral("next-frame callback")));
  QVERIFY(run.indexOf(QStringLiteral("next-frame callback")) < run.indexOf(QStringLiteral("redraw")));
}

void TestWindowsHost::closingTheWindowReleasesTheControllerAndExitsZero() {
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  QVERIFY(run.standardError.isEmpty());
  // The close went through the engine's hook first; the controller was released once, with the
  // window already gone, and nothing came after it.
  const int close = run.indexOf(QStringLiteral("hook close"));
  QVERIFY2(close > run.indexOf(QStringLiteral("shown visible=1")), qPrintable(run.log.join(QLatin1Char('\n'))));
  QCOMPARE(run.lines(QStringLiteral("release ")), QStringList{QStringLiteral("release visible-windows=0")});
  QCOMPARE(run.log.last(), QStringLiteral("release visible-windows=0"));
  QVERIFY(run.indexOf(QStringLiteral("release ")) > close);
}

void TestWindowsHost::controllerFailureExitsOneWithoutAWindow() {
  const Run run =
      runHost({QStringLiteral("a")}, {{QStringLiteral("TVX_STANDIN_FAIL_CONTROLLER"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
  // The stream is in text mode, as standard error is on Windows.
  QCOMPARE(run.standardError, QByteArray("Failed to create view controller.\r\n"));
  QVERIFY(!run.line(QStringLiteral("controller ")).isEmpty());
  // Nothing is registered, no frame is asked for, and the window was never shown.
  QCOMPARE(run.lines(QStringLiteral("register ")), QStringList{});
  QCOMPARE(run.indexOf(QStringLiteral("next-frame")), -1);
  QCOMPARE(run.indexOf(QStringLiteral("frame ")), -1);
  QCOMPARE(run.lines(QStringLiteral("release ")), QStringList{QStringLiteral("release visible-windows=0")});
}

void TestWindowsHost::titleBarFollowsTheAppsThemeSetting_data() {
  QTest::addColumn<QString>("lightTheme");
  QTest::addColumn<QStringList>("attributes");
  QTest::addRow("dark apps (0)") << QStringLiteral("0")
                                 << QStringList{QStringLiteral("dwm attribute=20 value=1 size=4 top=1")};
  QTest::addRow("light apps (1)") << QStringLiteral("1")
                                  << QStringList{QStringLiteral("dwm attribute=20 value=0 size=4 top=1")};
  QTest::addRow("value missing") << QString() << QStringList{};
}

void TestWindowsHost::titleBarFollowsTheAppsThemeSetting() {
  QFETCH(QString, lightTheme);
  QFETCH(QStringList, attributes);
  setLightTheme(lightTheme);
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  QCOMPARE(run.lines(QStringLiteral("dwm ")), attributes);
  // Set on the new window before the engine is started in it.
  if (!attributes.isEmpty()) {
    QVERIFY(run.indexOf(QStringLiteral("dwm ")) < run.indexOf(QStringLiteral("controller ")));
  }
}

void TestWindowsHost::hostWindowAnswersTheSystemsMessages() {
  setLightTheme(QStringLiteral("0"));
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_PROBE"), QStringLiteral("1")},
                               {QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  const QString log = run.log.join(QLatin1Char('\n'));

  // A font change goes to the engine's hook, then makes the engine reload its fonts.
  QVERIFY2(run.indexOf(QStringLiteral("hook font change")) >= 0, qPrintable(log));
  QVERIFY(run.indexOf(QStringLiteral("hook font change")) < run.indexOf(QStringLiteral("reload fonts")));
  // A message the hook claims gets the hook's result, not the default handling's.
  QCOMPARE(run.line(QStringLiteral("claimed ")), QStringLiteral("claimed result=42"));

  // Resized, the content still covers the whole client area.
  const QString resized = run.line(QStringLiteral("resized "));
  QVERIFY(field(resized, QStringLiteral("outer")).endsWith(QStringLiteral(",900x700")));
  QCOMPARE(field(resized, QStringLiteral("content")), field(resized, QStringLiteral("client")));
  // Moved to another monitor's DPI, the window takes exactly the rectangle the system suggests.
  const QString moved = run.line(QStringLiteral("dpi-changed "));
  QCOMPARE(field(moved, QStringLiteral("outer")), QStringLiteral("100,50,1200x900"));
  QCOMPARE(field(moved, QStringLiteral("content")), field(moved, QStringLiteral("client")));

  // The theme is read again when the system's colours change.
  QCOMPARE(run.lines(QStringLiteral("dwm ")), QStringList(2, QStringLiteral("dwm attribute=20 value=1 size=4 top=1")));
  // Activation puts the keyboard focus into the content.
  QCOMPARE(run.line(QStringLiteral("activated ")), QStringLiteral("activated focus=1"));
}

void TestWindowsHost::versionAndManifestResources() {
  QProcess windres;
  windres.start(QStringLiteral(TALVORIX_WINDRES),
                {QStringLiteral("-i"), kWindowsBuild + QStringLiteral("/bin/talvorix.exe"), QStringLiteral("-O"),
                 QStringLiteral("rc")});
  QVERIFY(windres.waitForFinished(30000));
  QCOMPARE(windres.exitCode(), 0);
  // The resources as the resource compiler reads them back out of the program.
  const QString resources = QString::fromLatin1(windres.readAllStandardOutput());
  for (const char* expected : {
           // Group icon 101: one 256 x 256 image (stored as 0 x 0) of 32 bits, kept as PNG.
           "101 14 /* RT_GROUP_ICON */",
           "\"\\000\\000\\000\\000\", 1, 32,",
           "/* RT_ICON */\nBEGIN\n  0x474e5089L",
           "FILEVERSION 1, 0, 0, 2",
           "PRODUCTVERSION 1, 0, 0, 2",
           "BLOCK \"040904e4\"",
           "VALUE \"FileVersion\", \"1.0.0+2\"",
           "VALUE \"ProductVersion\", \"1.0.0+2\"",
           "VALUE \"FileDescription\", \"talvorix\"",
           "VALUE \"InternalName\", \"talvorix\"",
           "VALUE \"ProductName\", \"talvorix\"",
           "VALUE \"OriginalFilename\", \"talvorix.exe\"",
           "VALUE \"Translation\", 0x409, 1252",
           "1 24 /* RT_MANIFEST */",
           ">PerMonitorV2</dpiAwareness>",
           "<requestedExecutionLevel level=\"\"asInvoker\"\" uiAccess=\"\"false\"\"/>",
           "<supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"/>",
       }) {
    QVERIFY2(resources.contains(QLatin1String(expected)), expected);
  }
  QCOMPARE(resources.count(QLatin1String("<supportedOS ")), 1);
}

void TestWindowsHost::toUtf8_data() {
  QTest::addColumn<QStringList>("units");
  QTest::addColumn<QByteArray>("expected");
  const auto as = [](int count) { return QByteArray(count, 'A'); };
  QTest::addRow("null") << QStringList{QStringLiteral("null")} << QByteArray();
  QTest::addRow("empty") << QStringList{} << QByteArray();
  QTest::addRow("Arabic") << QStringList{QStringLiteral("0633"), QStringLiteral("0644"), QStringLiteral("0627"),
                                         QStringLiteral("0645")}
                          << QStringLiteral("سلام").toUtf8();
  QTest::addRow("surrogate pair") << QStringList{QStringLiteral("d83d"), QStringLiteral("de00")}
                                  << QByteArray("\xf0\x9f\x98\x80");
  QTest::addRow("unpaired high surrogate")
      << QStringList{QStringLiteral("0061"), QStringLiteral("d83d"), QStringLiteral("0062")} << QByteArray();
  QTest::addRow("unpaired low surrogate") << QStringList{QStringLiteral("de00")} << QByteArray();
  QTest::addRow("40,000 units") << QStringList{QStringLiteral("0041*40000")} << as(32767);
  QTest::addRow("32,767 units") << QStringList{QStringLiteral("0041*32767")} << as(32767);
  QTest::addRow("cut through a pair") << QStringList{QStringLiteral("0041*32766"), QStringLiteral("d83d"),
                                                     QStringLiteral("de00")}
                                      << QByteArray();
  QTest::addRow("pair just inside the cut") << QStringList{QStringLiteral("0041*32765"), QStringLiteral("d83d"),
                                                           QStringLiteral("de00"), QStringLiteral("0041")}
                                            << as(32765) + QByteArray("\xf0\x9f\x98\x80");
}

void TestWindowsHost::toUtf8() {
  QFETCH(QStringList, units);
  QFETCH(QByteArray, expected);
  int exitCode = -1;
  const QByteArray output =
      runWine(QStringList{QStringLiteral("to_utf8_probe.exe")} + units, wineEnvironment(), &exitCode);
  QCOMPARE(exitCode, 0);
  const QList<QByteArray> parts = output.trimmed().split(' ');
  QCOMPARE(parts.value(0).toInt(), expected.size());
  QCOMPARE(QByteArray::fromHex(parts.value(1)), expected);
}

// Started from another folder (a shortcut, a command prompt elsewhere), the program still finds the
// app library in the "data" folder beside itself.
void TestWindowsHost::dataFolderIsBesideTheProgram() {
  startFolder_ = work_.path();
  programPath_ = QStringLiteral("run/talvorix.exe");
  const Run run = runHost({}, {{QStringLiteral("TVX_STANDIN_CLOSE"), QStringLiteral("1")}});
  startFolder_.clear();
  programPath_ = QStringLiteral("talvorix.exe");
  QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
  const QString app = field(run.line(QStringLiteral("engine ")), QStringLiteral("app"));
  QVERIFY2(app.endsWith(QStringLiteral("\\run\\data\\app.so")) && app.contains(u':'), qPrintable(app));
}

// The release program is stripped: no debug sections and no symbol table travel with it.
void TestWindowsHost::releaseProgramCarriesNoDebugSections() {
  QProcess objdump;
  objdump.start(QStringLiteral(TALVORIX_OBJDUMP),
                {QStringLiteral("-h"), kWindowsBuild + QStringLiteral("/bin/talvorix.exe")});
  QVERIFY(objdump.waitForFinished(60000));
  QCOMPARE(objdump.exitCode(), 0);
  const QString sections = QString::fromUtf8(objdump.readAllStandardOutput());
  QVERIFY(sections.contains(QStringLiteral(".text")));
  QVERIFY2(!sections.contains(QStringLiteral(".debug")), qPrintable(sections));
}

QTEST_GUILESS_MAIN(TestWindowsHost)
#include "tst_windows_host.moc"
