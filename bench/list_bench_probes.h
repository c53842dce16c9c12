#pragma once

// What the big-list benches measure besides time: the longest stretch the UI thread could not run
// a 5 ms timer, and the process's peak resident size.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace bench {

// Ticks every 5 ms while started; the longest time between two ticks is the UI thread's longest gap.
class GapProbe : public QObject {
 public:
  GapProbe() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // The longest gap in ms since start.
  double stop() {
    tick();
    timer_.stop();
    return longest_;
  }

 private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, double(now - last_) / 1e6);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double longest_ = 0;
};

// A field of /proc/self/status in kB (VmRSS, VmHWM); 0 where there is none.
inline qint64 statusKb(const char* field) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Starts the peak resident size over from the current size (Linux: clear_refs 5).
inline void resetPeakMemory() {
  QFile file(QStringLiteral("/proc/self/clear_refs"));
  if (file.open(QIODevice::WriteOnly)) file.write("5");
}

}  // namespace bench
