#pragma once

// What the big-list benches measure besides time: the longest stretch the UI thread did not run a
// 5 ms timer (the freeze a user would feel), and the process's peak resident memory over a
// stretch of work, held against the size of the reply the page read.

#include "bench/bench_harness.h"

#include "app/core/widgets/search_field.h"
#include "platform/backend/rest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace bench {

// The longest gap between two ticks of a 5 ms timer on the UI thread while it runs.
class GapMeter {
 public:
  GapMeter() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  // The longest gap in ms, counting the stretch up to now.
  double stop() {
    tick();
    timer_.stop();
    return longest_;
  }

 private:
  void tick() {
    longest_ = std::max(longest_, msSince(clock_));
    clock_.restart();
  }
  QTimer timer_;
  QElapsedTimer clock_;
  double longest_ = 0;
};

// A field of /proc/self/status in bytes (VmRSS, VmHWM); 0 when it cannot be read.
inline qint64 procStatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// Gives memory freed so far back to the system and starts the peak over from the resident size
// now (Linux: writing 5 to clear_refs resets the peak); gives that size.
inline qint64 restartPeak() {
  malloc_trim(0);
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
  return procStatusBytes("VmRSS");
}

inline qint64 peakBytes() { return procStatusBytes("VmHWM"); }

// Runs `act` (which starts the work), then the event loop until `done`; gives the longest UI gap.
inline double longestGap(const std::function<void()>& act, const std::function<bool()>& done) {
  GapMeter meter;
  meter.start();
  act();
  waitUntil(done);
  // What the change queued (the view's layout, a paint) runs before the meter stops.
  QCoreApplication::processEvents();
  return meter.stop();
}

// The read alone, sent as the client sends it and answered by the in-process local server: the
// part of a page's longest gap that is the bench's own server and loopback transport on this
// thread (a hosted backend answers from its own machines), printed beside the page's gaps.
inline QCoro::Task<> sendOnly(tx::HttpRequest request, bool* done) {
  co_await tx::Http::send(std::move(request));
  *done = true;
}

inline double transportGap(testing::AppFixture& fx, tx::HttpRequest request) {
  request.setHeader("apikey", fx.backend.publishableKey().toUtf8());
  bool done = false;
  return longestGap([&] { tx::detach(sendOnly(std::move(request), &done), "bench read"); }, [&] { return done; });
}

inline double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The bytes of the reply to `request`, which must hold `rows` rows: with any other number the bench
// would measure something else, so it stops.
inline QByteArray savedReply(testing::AppFixture& fx, tx::HttpRequest request, int rows) {
  QByteArray body = replyBytes(fx, std::move(request));
  if (tx::decodeRows(body).size() != rows) {
    std::fprintf(stderr, "unexpected reply\n");
    std::exit(1);
  }
  return body;
}

// Types a search and has it run at once, without the pause left for typing.
inline void typeSearch(SearchField* field, const QString& text) {
  field->setText(text);
  field->flush();
}

// A page opening on a big list: the longest UI gap while it opens, and where the process's peak
// resident memory starts (what it held before), so that the growth is read over everything the
// bench then does with the page (searching, filtering, clearing and reloading make rows and
// texts of their own).
struct Opening {
  double gap = 0;
  qint64 before = 0;
  // The peak's growth from before the opening up to now.
  qint64 growth() const { return peakBytes() - before; }
};

inline Opening measureOpening(const std::function<void()>& open, const std::function<bool()>& done) {
  Opening opening;
  opening.before = restartPeak();
  opening.gap = longestGap(open, done);
  return opening;
}

// The line of a page's ratio at 10,000 rows: `what` the page did, against its floor (readFloor).
inline void printRatio(const char* name, const char* what, const Medians& m, int rows, const char* rowsName,
                       qint64 replyBytes) {
  std::printf("%s ratio=%.2f (%s %.2f ms, fetch and pool decode %.2f ms, %d %s, %lld bytes; goal <= 2)\n", name,
              m.ratio(), what, m.page, m.baseline, rows, rowsName, static_cast<long long>(replyBytes));
  std::fflush(stdout);
}

// The big-list line every such bench prints: run.sh shows lines holding "ratio=".
inline void printBigList(const char* name, int rows, qint64 replyBytes, qint64 peakGrowth,
                         std::initializer_list<std::pair<const char*, double>> gaps) {
  std::printf("%s_%dk memory_ratio=%.2f (peak +%.0f MB over a %.0f MB reply; goal <= 4) longest UI gap ms:", name,
              rows / 1000, double(peakGrowth) / double(replyBytes), mb(peakGrowth), mb(replyBytes));
  for (const auto& [what, ms] : gaps) std::printf(" %s=%.0f", what, ms);
  std::printf(" (goal <= 100 each)\n");
  std::fflush(stdout);
}

// One timed export of either side; its peak memory rise and the page's longest UI gap with it.
struct ExportRun {
  double ms = 0, gap = 0;
  qint64 peak = 0;
};

// Runs `work` on the pool the pages hand their exports to and waits for it alone (not for other
// work the pool may still hold). The writer alone runs there too: a run of seconds that builds
// and frees a great deal is faster or slower by a third as the heap of the thread it runs on is
// fresh or worn, and the page's exports run on the pool's threads, so the floor does the same work
// on the same threads and the ratio is the page's own cost, not the heaps'.
template <typename Work>
void onThePool(Work work) {
  QSemaphore done;
  QThreadPool::globalInstance()->start([&] {
    work();
    done.release();
  });
  done.acquire();
}

// What the turns of an export gave: each side's median time, the longest UI gap of any of the
// page's runs and the highest peak of each side; the ratio is the median of the turns' own ratios.
struct ExportTurns {
  ExportRun writer, page;
  double ratio = 0;
};

// The writer and the page take turns, five runs each, the side that went second going first in
// the next turn, and the ratio is the median of the five turns' page / writer. A run of seconds on
// a shared virtual machine finds it in a fast or a slow spell that lasts a few seconds: two runs
// back to back mostly share one, so each turn weighs both sides alike, where the fastest run of
// each side kept apart could set a writer's fast spell against a page that never met one. The
// first run of a process pays for pages of memory the system has not handed it yet, which the
// run after it finds free: the median leaves that one turn out.
// `page` answers its longest UI gap.
template <typename Writer, typename Page>
ExportTurns takeTurns(Writer writer, Page page) {
  constexpr int kTurns = 5;
  std::vector<double> writerMs, pageMs, ratios;
  ExportTurns out;
  const auto runWriter = [&] {
    const qint64 before = bench::restartPeak();
    QElapsedTimer t;
    t.start();
    writer();
    writerMs.push_back(bench::msSince(t));
    out.writer.peak = std::max(out.writer.peak, bench::peakBytes() - before);
  };
  const auto runPage = [&] {
    const qint64 before = bench::restartPeak();
    QElapsedTimer t;
    t.start();
    const double gap = page();
    pageMs.push_back(bench::msSince(t));
    out.page.gap = std::max(out.page.gap, gap);
    out.page.peak = std::max(out.page.peak, bench::peakBytes() - before);
  };
  for (int turn = 0; turn < kTurns; ++turn) {
    if (turn % 2 == 0) {
      runWriter();
      runPage();
    } else {
      runPage();
      runWriter();
    }
    ratios.push_back(pageMs.back() / writerMs.back());
  }
  out.writer.ms = median(writerMs);
  out.page.ms = median(pageMs);
  out.ratio = median(ratios);
  return out;
}

}  // namespace bench
