// Cold start of the client against a bare Qt window.
//
// Both programs are started the same way (a new process, headless, with a fresh home folder) and
// timed from the start of the process to the first painted frame: for the client, the first frame
// of the sign-in page (the launcher loads the app library, checks the configuration, sets up the
// box store and the backend client and opens the root view); for the yardstick, a window with one
// label. Runs alternate between the two in pairs, each pair's first program taking turns, and each
// client run is set against the bare run beside it, so that a slow spell of the machine weighs on
// both sides of a pair alike: the ratio is the median of those pairs' ratios; the times printed
// beside it are each program's median.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kLimitMs = 60000;

// Milliseconds from the start of the program to its first-frame line; -1 when it never came.
double timeToFirstFrame(const QString& program, const QString& home) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
  // The client reports its first frame on its start-up logging category.
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;talvorix.startup.debug=true"));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  QByteArray seen;
  double elapsed = -1;
  while (timer.elapsed() < kLimitMs) {
    if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) break;
    seen += process.readAllStandardError();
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

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString dir = QCoreApplication::applicationDirPath();
  const QString client = QDir::cleanPath(dir + QStringLiteral("/../bundle/talvorix"));
  const QString bare = dir + QStringLiteral("/bare_window");
  for (const QString& p : {client, bare}) {
    if (!QFileInfo(p).isExecutable()) {
      std::fprintf(stderr, "missing program %s\n", qPrintable(p));
      return 1;
    }
  }
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // One warm-up of each so that both start from the same page cache.
  timeToFirstFrame(client, home.path());
  timeToFirstFrame(bare, home.path());
  std::vector<double> clientTimes, bareTimes, ratios;
  for (int i = 0; i < kRuns; ++i) {
    // Taking turns at going first: a program started right after the other meets the memory and
    // the processor the other left, and neither side should always be the one that does.
    double c = 0, b = 0;
    if (i % 2) {
      b = timeToFirstFrame(bare, home.path());
      c = timeToFirstFrame(client, home.path());
    } else {
      c = timeToFirstFrame(client, home.path());
      b = timeToFirstFrame(bare, home.path());
    }
    if (c < 0 || b < 0) {
      std::fprintf(stderr, "a program painted no frame\n");
      return 1;
    }
    clientTimes.push_back(c);
    bareTimes.push_back(b);
    ratios.push_back(c / b);
  }
  std::printf("startup_to_first_frame: client_ms=%.1f bare_window_ms=%.1f ratio=%.2f\n", median(clientTimes),
              median(bareTimes), median(ratios));
  return 0;
}
