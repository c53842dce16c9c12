// Cold start of the client against the same page made plainly.
//
// The programs are started the same way (a new process, headless, in a home folder holding
// nothing the client kept from an earlier start, on Linux as under wine) and timed from the start
// of the process to the first painted frame: for the client, the first frame of the sign-in page
// (the launcher loads the app library, checks the configuration, sets up the box store and the
// backend client and opens the root view); for the floor (sign_in_floor.cpp), the first frame of
// the same page's widgets under the same theme and fonts, made by a plain Qt program. The goal is
// set on that ratio. A window of two labels (bare_window.cpp) is set against the client too, for
// information: that ratio also holds the cost of the page itself. Runs alternate between the
// client and its yardstick in pairs, each pair's first program taking turns, and each client run is
// set against the yardstick's run beside it, so that a slow spell of the machine weighs on both
// sides of a pair alike: the ratio is the median of those pairs' ratios; the times printed beside
// it are each program's median.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kWineRuns = 7;
constexpr int kLimitMs = 60000;
constexpr double kLinuxGoal = 1.10;
constexpr double kWineGoal = 1.25;

// How a program is started: under wine for the Windows build, as it is for the Linux one.
struct Launch {
  QString wine;    // empty: the program runs as it is
  QString prefix;  // the wine prefix
  QString display;
};

// Milliseconds from the start of the program to its first-frame line; -1 when it never came.
double timeToFirstFrame(const QString& program, const QString& home, const Launch& launch = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!launch.wine.isEmpty()) {
    env.insert(QStringLiteral("WINEPREFIX"), launch.prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.insert(QStringLiteral("DISPLAY"), launch.display);
    // A Windows program without a console has no standard error: the client writes its log into
    // a file (wine's Z: drive is the Linux root); the yardsticks print their line themselves.
    QFile::remove(home + QStringLiteral("/wine-client.log"));
    env.insert(QStringLiteral("TALVORIX_LOG_FILE"), QStringLiteral("Z:") + home + QStringLiteral("/wine-client.log"));
    // What the client keeps between starts lies in the prefix.
    QDir users(launch.prefix + QStringLiteral("/drive_c/users"));
    for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      QDir(users.filePath(user) + QStringLiteral("/AppData/Roaming/talvorix")).removeRecursively();
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  // Every start, of either program on either system, begins without what the client kept from the
  // one before (its box store, session, preferences): a first start, as a new user's. The system's
  // own caches (fonts, wine's) stay, as they do on a machine in use.
  for (const char* kept : {"/data/talvorix", "/config/talvorix", "/cache/talvorix"})
    QDir(home + QLatin1String(kept)).removeRecursively();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
  // The client reports its first frame on its start-up logging category.
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;talvorix.startup.debug=true"));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  timer.start();
  if (launch.wine.isEmpty()) {
    process.start(program, {});
  } else {
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(launch.wine, {program});
  }
  QByteArray seen;
  double elapsed = -1;
  QFile log(home + QStringLiteral("/wine-client.log"));
  while (timer.elapsed() < kLimitMs) {
    const bool wrote = process.waitForReadyRead(launch.wine.isEmpty() ? 100 : 5);
    if (!wrote && process.state() == QProcess::NotRunning) break;
    seen += process.readAllStandardError();
    if (!launch.wine.isEmpty() && (log.isOpen() || log.open(QIODevice::ReadOnly))) seen += log.readAll();
    if (seen.contains("first frame")) {
      elapsed = double(timer.nsecsElapsed()) / 1e6;
      break;
    }
  }
  process.kill();
  process.waitForFinished(5000);
  return elapsed;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Pairs of starts of two programs, taking turns at going first; the median of each program's
// times and of the pairs' ratios. False when a program painted no frame.
bool pairs(int runs, const QString& client, const QString& bare, const QString& home, const Launch& launch,
           double* clientMs, double* bareMs, double* ratio) {
  // One warm-up of each so that both start from the same page cache.
  timeToFirstFrame(client, home, launch);
  timeToFirstFrame(bare, home, launch);
  std::vector<double> clientTimes, bareTimes, ratios;
  for (int i = 0; i < runs; ++i) {
    // Taking turns at going first: a program started right after the other meets the memory and
    // the processor the other left, and neither side should always be the one that does.
    double c = 0, b = 0;
    if (i % 2) {
      b = timeToFirstFrame(bare, home, launch);
      c = timeToFirstFrame(client, home, launch);
    } else {
      c = timeToFirstFrame(client, home, launch);
      b = timeToFirstFrame(bare, home, launch);
    }
    if (c < 0 || b < 0) return false;
    clientTimes.push_back(c);
    bareTimes.push_back(b);
    ratios.push_back(c / b);
  }
  *clientMs = median(clientTimes);
  *bareMs = median(bareTimes);
  *ratio = median(ratios);
  return true;
}

// The Windows client (the folder the test command's Windows build makes) under wine, against the
// floor and the two-label window built the same way, beside the Linux figure. Wine's own start (a
// few hundred milliseconds, the same for all) is inside every time.
int windowsStartup(double linuxRatio) {
  const QString bundle = QStringLiteral(TALVORIX_WINDOWS_BUNDLE);
  const QString benchBuilt = QStringLiteral(TALVORIX_WINDOWS_BENCH);
  const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
  const QStringList yardsticks{QStringLiteral("sign_in_floor.exe"), QStringLiteral("bare_window.exe")};
  bool built = !bundle.isEmpty() && QFileInfo::exists(bundle + QStringLiteral("/talvorix.exe")) && !wine.isEmpty();
  for (const QString& yardstick : yardsticks) built = built && QFileInfo::exists(benchBuilt + u'/' + yardstick);
  if (!built) {
    std::printf("startup_under_wine: not measured (no Windows client built here: scripts/test.sh builds it) ratio=-\n");
    return 0;
  }
  QTemporaryDir work;
  // The shipped folder with the yardsticks beside the program, so that all find the same toolkit
  // libraries, plug-ins and fonts.
  const QString folder = work.filePath(QStringLiteral("app"));
  QProcess copy;
  copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), bundle, folder});
  copy.waitForFinished(120000);
  for (const QString& yardstick : yardsticks) QFile::copy(benchBuilt + u'/' + yardstick, folder + u'/' + yardstick);

  Launch launch{wine, work.filePath(QStringLiteral("wine")), qEnvironmentVariable("DISPLAY")};
  QProcess display;
  if (launch.display.isEmpty()) {
    const QString displayFile = work.filePath(QStringLiteral("display"));
    display.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                         QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1320x780x24 3>\"$0\""),
                                         displayFile});
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(displayFile).size() == 0 && waited.elapsed() < 20000) QThread::msleep(50);
    QFile number(displayFile);
    number.open(QIODevice::ReadOnly);
    launch.display = QStringLiteral(":") + QString::fromLatin1(number.readAll().trimmed());
  }
  // A prefix made once, and a wine server kept up between the starts, as on a machine in use.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), launch.prefix);
  env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
  env.insert(QStringLiteral("DISPLAY"), launch.display);
  QProcess boot;
  boot.setProcessEnvironment(env);
  boot.start(wine, {QStringLiteral("wineboot"), QStringLiteral("-i")});
  boot.waitForFinished(300000);
  QProcess server;
  server.setProcessEnvironment(env);
  server.start(QStringLiteral("wineserver"), {QStringLiteral("-p")});
  server.waitForFinished(10000);

  const QString client = folder + QStringLiteral("/talvorix.exe");
  double clientMs = 0, floorMs = 0, ratio = 0, bareClientMs = 0, bareMs = 0, bareRatio = 0;
  const bool measured =
      pairs(kWineRuns, client, folder + QStringLiteral("/sign_in_floor.exe"), work.path(), launch, &clientMs, &floorMs,
            &ratio) &&
      pairs(kWineRuns, client, folder + QStringLiteral("/bare_window.exe"), work.path(), launch, &bareClientMs, &bareMs,
            &bareRatio);
  QProcess stop;
  stop.setProcessEnvironment(env);
  stop.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
  stop.waitForFinished(10000);
  if (display.state() != QProcess::NotRunning) {
    display.kill();
    display.waitForFinished();
  }
  if (!measured) {
    std::fprintf(stderr, "a program under wine painted no frame\n");
    return 1;
  }
  std::printf("startup_under_wine: client_ms=%.1f sign_in_floor_ms=%.1f ratio=%.2f (goal <= %.2f; linux ratio=%.2f)\n",
              clientMs, floorMs, ratio, kWineGoal, linuxRatio);
  std::printf("startup_under_wine_vs_two_labels: client_ms=%.1f bare_window_ms=%.1f ratio=%.2f (for information)\n",
              bareClientMs, bareMs, bareRatio);
  return 0;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString dir = QCoreApplication::applicationDirPath();
  const QString client = QDir::cleanPath(dir + QStringLiteral("/../bundle/talvorix"));
  const QString floorProgram = dir + QStringLiteral("/sign_in_floor");
  const QString bare = dir + QStringLiteral("/bare_window");
  for (const QString& p : {client, floorProgram, bare}) {
    if (!QFileInfo(p).isExecutable()) {
      std::fprintf(stderr, "missing program %s\n", qPrintable(p));
      return 1;
    }
  }
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  double clientMs = 0, floorMs = 0, ratio = 0, bareClientMs = 0, bareMs = 0, bareRatio = 0;
  if (!pairs(kRuns, client, floorProgram, home.path(), {}, &clientMs, &floorMs, &ratio) ||
      !pairs(kRuns, client, bare, home.path(), {}, &bareClientMs, &bareMs, &bareRatio)) {
    std::fprintf(stderr, "a program painted no frame\n");
    return 1;
  }
  std::printf("startup_to_first_frame: client_ms=%.1f sign_in_floor_ms=%.1f ratio=%.2f (goal <= %.2f)\n", clientMs,
              floorMs, ratio, kLinuxGoal);
  std::printf("startup_vs_two_labels: client_ms=%.1f bare_window_ms=%.1f ratio=%.2f (for information)\n", bareClientMs,
              bareMs, bareRatio);
  return windowsStartup(ratio);
}
