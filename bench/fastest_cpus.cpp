// Picks the processors a benchmark runs on: of those this program may use, the given number (2 by
// default) that run a fixed loop fastest right now. Prints them as a list for taskset on its
// output, and each processor's time for the loop on its error output.
//
// A virtual machine's processors are not all alike from one minute to the next: on this project's
// build machine one or two of the eight at a time ran the same loop two to three times slower
// than the others, and which ones moved every few minutes. A benchmark that compares two sides
// (the client against its floor) measures the processors as much as the client when its two sides
// happen to run on processors of different speeds.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A sum kept in memory, read and written back at every step: the same work on every processor,
// about a millisecond on a fast one. A loop held in registers does not tell these processors apart:
// what the host takes from a slow one shows in loads and stores.
double loopMs() {
  const auto start = std::chrono::steady_clock::now();
  volatile unsigned long long sum = 0;
  for (unsigned long long i = 0; i < 3'000'000; ++i) sum = sum + i;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::perror("fastest_cpus: sched_getaffinity");
    return 1;
  }
  std::vector<std::pair<double, int>> times;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
    // A slow processor is one the host runs only part of the time: measured over a stretch of
    // several of the host's time slices (about 20 ms on a fast one), not at its best moment.
    double total = 0;
    for (int round = 0; round < 20; ++round) total += loopMs();
    times.emplace_back(total, cpu);
  }
  if (times.empty()) {
    std::fprintf(stderr, "fastest_cpus: no processor could be measured\n");
    return 1;
  }
  for (const auto& [ms, cpu] : times) std::fprintf(stderr, "cpu%d %.2f ms\n", cpu, ms);
  std::sort(times.begin(), times.end());
  times.resize(std::min<size_t>(times.size(), size_t(wanted)));
  std::sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::string list;
  for (const auto& [ms, cpu] : times) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  std::printf("%s\n", list.c_str());
  return 0;
}
