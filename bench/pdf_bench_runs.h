#pragma once

// Timing shared by the PDF benchmarks: each side is run in turn, starting with the other one on
// every second repetition so that neither always runs on a warm cache, and the medians compared.

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double timeMs(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return double(t.nsecsElapsed()) / 1e6;
}

// Median milliseconds of `measured` and of `yardstick`, each making a PDF; none when either gave
// what cannot be a PDF of the work (reported on stderr).
inline std::optional<std::pair<double, double>> alternatePdfRuns(int repetitions,
                                                                 const std::function<QByteArray()>& measured,
                                                                 const std::function<QByteArray()>& yardstick) {
  QByteArray kept;
  std::vector<double> a, b;
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int side = 0; side < 2; ++side) {
      const bool measuredNow = (side == 0) == (rep % 2 == 0);
      (measuredNow ? a : b).push_back(timeMs([&] { kept = measuredNow ? measured() : yardstick(); }));
      if (kept.size() < 10000) {
        std::fprintf(stderr, "unexpected PDF of %lld bytes\n", static_cast<long long>(kept.size()));
        return std::nullopt;
      }
      kept.clear();
    }
  }
  return std::make_pair(median(a), median(b));
}

}  // namespace bench
