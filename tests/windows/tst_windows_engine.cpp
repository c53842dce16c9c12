// The host program with the real engine (host/windows/engine) and the app library's hosting code,
// cross-built against the Windows build of Qt and run under wine on a private virtual display. A
// small app library stands in for the client (tests/windows/engine/probe_app.cpp) and logs what it
// sees; the tests read that log, the program's exit code and standard error, and the display's
// pixels.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kEngineBuild = QStringLiteral(TALVORIX_ENGINE_BUILD_DIR);
const QString kEnginePrefix = QStringLiteral(TALVORIX_WINE_PREFIX);

// The probe's colours (tests/windows/engine/probe_app.cpp): black text on white, a green button.
bool isButtonGreen(QRgb pixel) {
  return qAbs(qRed(pixel) - 0x0a) < 24 && qAbs(qGreen(pixel) - 0x7d) < 24 && qAbs(qBlue(pixel) - 0x5a) < 24;
}
bool isDark(QRgb pixel) { return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }
bool isWhite(QRgb pixel) { return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245; }

}  // namespace

class TestWindowsEngine : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void appPaintsRightToLeftAndTakesTheKeyboard();
  void appEndingAtStartClosesTheProgram();
  void appThatCannotStartEndsTheProgram();
  void missingAppLibraryExitsOneWithTheEnginesLine();

 private:
  QProcessEnvironment wineEnvironment() const;
  int runWine(const QStringList& arguments, QByteArray* standardError = nullptr) const;
  QStringList probeLog() const;
  bool waitForLog(const QString& prefix, int milliseconds) const;
  QImage screen() const;
  void tool(const QString& program, const QStringList& arguments) const;

  QProcess display_;
  QString displayName_;
  QTemporaryDir work_;
  QString runDir_;
  QString logPath_;
};

QProcessEnvironment TestWindowsEngine::wineEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WINEPREFIX"), kEnginePrefix);
  environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  environment.insert(QStringLiteral("DISPLAY"), displayName_);
  environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
  environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  environment.insert(QStringLiteral("TALVORIX_PROBE_LOG"), QStringLiteral("Z:") + logPath_);
  // The toolkit under wine: no accessibility bridge, no scaling guesses.
  environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
  return environment;
}

int TestWindowsEngine::runWine(const QStringList& arguments, QByteArray* standardError) const {
  QProcess process;
  process.setProcessEnvironment(wineEnvironment());
  process.setWorkingDirectory(runDir_);
  process.start(QStringLiteral(TALVORIX_WINE), arguments);
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    qWarning() << "wine" << arguments << "did not finish";
    return -1;
  }
  if (standardError) *standardError = process.readAllStandardError();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList TestWindowsEngine::probeLog() const {
  QFile log(logPath_);
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TestWindowsEngine::waitForLog(const QString& prefix, int milliseconds) const {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    for (const QString& line : probeLog())
      if (line.startsWith(prefix)) return true;
    QTest::qWait(50);
  }
  return false;
}

QImage TestWindowsEngine::screen() const {
  QProcess grab;
  grab.start(QStringLiteral(TALVORIX_IMPORT),
             {QStringLiteral("-display"), displayName_, QStringLiteral("-window"), QStringLiteral("root"),
              QStringLiteral("png:-")});
  if (!grab.waitForFinished(30000)) return {};
  return QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

void TestWindowsEngine::tool(const QString& program, const QStringList& arguments) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName_);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  QVERIFY(process.waitForFinished(30000));
}

void TestWindowsEngine::initTestCase() {
  QVERIFY(work_.isValid());
  logPath_ = work_.filePath(QStringLiteral("probe.log"));

  const QString displayFile = work_.filePath(QStringLiteral("display"));
  display_.start(
      QStringLiteral("sh"),
      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" -displayfd 3 -nolisten tcp -screen 0 1600x900x24 3>\"$1\""),
       QStringLiteral(TALVORIX_XVFB), displayFile});
  QVERIFY(display_.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(QFile(displayFile).size() > 0, 20000);
  QFile number(displayFile);
  QVERIFY(number.open(QIODevice::ReadOnly));
  displayName_ = QStringLiteral(":") + QString::fromLatin1(number.readAll().trimmed());

  // The program's folder as it is shipped: program, engine, toolkit, data/app.dll.
  runDir_ = work_.filePath(QStringLiteral("run"));
  const QString from = kEngineBuild + QStringLiteral("/bin");
  QVERIFY2(QFile::exists(from + QStringLiteral("/data/app.dll")), qPrintable(from));
  QProcess copy;
  copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), from, runDir_});
  QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);

  QProcess stale;
  stale.setProcessEnvironment(wineEnvironment());
  stale.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-k")});
  QVERIFY(stale.waitForFinished(60000));

  const QString marker = kEnginePrefix + QStringLiteral("/.talvorix-ready");
  if (!QFile::exists(marker)) {
    QDir(kEnginePrefix).removeRecursively();
    QCOMPARE(runWine({QStringLiteral("wineboot"), QStringLiteral("--init")}), 0);
    QFile ready(marker);
    QVERIFY(ready.open(QIODevice::WriteOnly));
  }
  QProcess server;
  server.setProcessEnvironment(wineEnvironment());
  server.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-p")});
  QVERIFY(server.waitForFinished(30000));
  // No window manager on the display: unmanaged windows, so that wine does not wait for one.
  QCOMPARE(runWine({QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\X11 Driver"),
                    QStringLiteral("/v"), QStringLiteral("Managed"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                    QStringLiteral("/d"), QStringLiteral("N"), QStringLiteral("/f")}),
           0);
}

void TestWindowsEngine::cleanupTestCase() {
  if (!displayName_.isEmpty()) {
    QProcess stop;
    stop.setProcessEnvironment(wineEnvironment());
    stop.start(QStringLiteral(TALVORIX_WINESERVER), {QStringLiteral("-k")});
    stop.waitForFinished();
  }
  display_.kill();
  display_.waitForFinished();
}

void TestWindowsEngine::appPaintsRightToLeftAndTakesTheKeyboard() {
  QFile::remove(logPath_);
  QProcess program;
  program.setProcessEnvironment(wineEnvironment());
  program.setWorkingDirectory(runDir_);
  program.start(QStringLiteral(TALVORIX_WINE), {QStringLiteral("talvorix.exe"), QStringLiteral("a"), QStringLiteral("ب")});
  QVERIFY(program.waitForStarted());
  const bool painted = waitForLog(QStringLiteral("painted "), 120000);
  QVERIFY2(painted, qPrintable(probeLog().join(QLatin1Char('\n')) + QLatin1Char('\n') +
                               QString::fromLocal8Bit(program.readAllStandardError())));
  QVERIFY(probeLog().contains(QStringLiteral("start a|ب")));
  // The root view's window lies exactly on the engine's view, which fills the client area: not a
  // caption's height higher with an empty band below it.
  const QString placed = probeLog().filter(QStringLiteral("placed ")).value(0);
  const QStringList parts = placed.split(QLatin1Char(' '));
  QVERIFY2(parts.size() == 4 && parts[1] == QStringLiteral("0,0,") + parts[3], qPrintable(placed));

  // The app's root view fills the host window's client area at the first frame: the white area,
  // the green button inside it, and the text on the right (right to left).
  QImage image;
  QRect white, green, text;
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < 20000) {
    image = screen();
    QVERIFY(!image.isNull());
    white = green = text = QRect();
    for (int y = 0; y < image.height(); y += 2) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); x += 2) {
        const QRect at(x, y, 1, 1);
        if (isWhite(row[x])) white |= at;
        if (isButtonGreen(row[x])) green |= at;
      }
    }
    if (green.isValid() && white.isValid()) break;
    QTest::qWait(200);
  }
  QVERIFY2(green.isValid(), "the app's button is not on the screen");
  QVERIFY2(white.contains(green.center()), "the button is not inside the app's view");
  // The view is as large as the window's client area (1280 x 720 outer at 96 DPI).
  QVERIFY2(white.width() > 1000 && white.height() > 500,
           qPrintable(QStringLiteral("view %1x%2").arg(white.width()).arg(white.height())));
  // The title's dark pixels: in the upper part of the view, starting from its right edge, above
  // the field (whose top border is the first row drawn across most of the view), so that the
  // field's caret, on or off as it blinks, is not taken for the title's ink.
  for (int y = white.top(); y < white.top() + white.height() / 3; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int drawn = 0;
    for (int x = white.left(); x <= white.right(); ++x)
      if (!isWhite(row[x])) ++drawn;
    if (drawn > white.width() / 2) {
      if (text.isValid()) break;  // the field, below the title
      continue;                   // the window's own bars, above the view
    }
    for (int x = white.left(); x <= white.right(); ++x)
      if (isDark(row[x])) text |= QRect(x, y, 1, 1);
  }
  QVERIFY2(text.isValid(), "no text in the view");
  QVERIFY2(text.right() > white.right() - white.width() / 5, "the title does not start at the right");
  QVERIFY2(text.left() > white.left() + white.width() / 4, "the title reaches the left side: not right to left");

  // The keyboard reaches the app's field through the host's window.
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("mousemove"), QString::number(white.center().x()),
                                          QString::number(white.center().y())});
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
                                          QStringLiteral("probe")});
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("key"), QStringLiteral("Return")});
  QVERIFY2(waitForLog(QStringLiteral("entered probe"), 20000), qPrintable(probeLog().join(QLatin1Char('\n'))));

  // A dialog of the app belongs to the root view's window and opens over it; the toolkit does not
  // refuse it that window (wine's own complaints, such as a DPI call it lacks, are not counted).
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("key"), QStringLiteral("F2")});
  QVERIFY2(waitForLog(QStringLiteral("dialog "), 20000), qPrintable(probeLog().join(QLatin1Char('\n'))));
  QCOMPARE(probeLog().filter(QStringLiteral("dialog ")), QStringList{QStringLiteral("dialog owner=root offset=centred")});
  const QStringList warnings = probeLog().filter(QStringLiteral("must be a top level window"));
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));

  // Maximised, then minimised: brought back (as a later start of the client asks) maximised, as it
  // was, and in front.
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("key"), QStringLiteral("F3")});
  QVERIFY2(waitForLog(QStringLiteral("brought back "), 20000), qPrintable(probeLog().join(QLatin1Char('\n'))));
  QCOMPARE(probeLog().filter(QStringLiteral("brought back ")),
           QStringList{QStringLiteral("brought back from minimised=1: iconic=0 zoomed=1 foreground=1")});

  // The app asks to leave (as the client does): the window closes, the app stops, exit code 0.
  tool(QStringLiteral(TALVORIX_XDOTOOL), {QStringLiteral("key"), QStringLiteral("Escape")});
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitCode(), 0);
  QVERIFY(probeLog().contains(QStringLiteral("stopped")));
}

void TestWindowsEngine::appEndingAtStartClosesTheProgram() {
  QFile::remove(logPath_);
  QByteArray standardError;
  QCOMPARE(runWine({QStringLiteral("talvorix.exe"), QStringLiteral("exit-at-start")}, &standardError), 0);
  QCOMPARE(probeLog(), (QStringList{QStringLiteral("start exit-at-start"), QStringLiteral("stopped")}));
}

void TestWindowsEngine::appThatCannotStartEndsTheProgram() {
  QFile::remove(logPath_);
  QByteArray standardError;
  // The window never shows; the program ends instead of waiting for a frame that never comes.
  QCOMPARE(runWine({QStringLiteral("talvorix.exe"), QStringLiteral("fail-start")}, &standardError), 0);
  QVERIFY2(standardError.contains("The app could not start."), standardError.constData());
  QVERIFY(probeLog().contains(QStringLiteral("start fail-start")));
}

void TestWindowsEngine::missingAppLibraryExitsOneWithTheEnginesLine() {
  const QString library = runDir_ + QStringLiteral("/data/app.dll");
  const QString aside = runDir_ + QStringLiteral("/data/app.dll.aside");
  QVERIFY(QFile::rename(library, aside));
  QByteArray standardError;
  const int exitCode = runWine({QStringLiteral("talvorix.exe")}, &standardError);
  QVERIFY(QFile::rename(aside, library));
  QCOMPARE(exitCode, 1);
  QVERIFY2(standardError.contains("Failed to create view controller."), standardError.constData());
}

QTEST_GUILESS_MAIN(TestWindowsEngine)
#include "tst_windows_engine.moc"
