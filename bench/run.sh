#!/usr/bin/env bash
# Builds the benchmarks when needed and runs each one, printing its ratio lines.
# Usage: bench/run.sh [build-dir]   (default: build-bench; BUILD_DIR is honoured too)
# The benchmarks measure the code as it ships, optimised (-O2): they build in a folder of their own,
# whatever optimisation the test command's build/ was given (cmake/talvorix.cmake). The start-up
# bench measures the Windows client that the test command built in build/windows-client under wine
# (BENCH_WINDOWS_CLIENT names another build of it), and builds its yardsticks there.
# BENCH_ONLY=<regex> runs only the benchmarks whose names match (BENCH_ONLY='students|fees').
# A benchmark is picked up by being declared in bench/CMakeLists.txt as an executable named
# bench_*; every line it prints holding "ratio=" or a goal is shown (the big-list benches print
# one line per page at 100,000 rows: memory_ratio= and the longest UI gaps; the gap lines of the
# smaller lists say their goal).
#
# Each benchmark runs on two processors, as on a two-core machine: the two of those this script may
# use that run a fixed loop fastest just before it starts (bench/fastest_cpus.cpp says why), or
# those BENCH_CPUS names (BENCH_CPUS=0,1). Started under `taskset -c 0,1`, it picks from those two.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build-bench}}"
windows_client="${BENCH_WINDOWS_CLIENT:-$root/build/windows-client}"

# One build at a time in a build folder: two ninjas writing the same objects and programs at once
# link each other's half-written files (a bench without its main, say). The lock is the one
# scripts/build.sh takes, held while configuring and building; the benches then run without it.
hold_build_lock() {
  mkdir -p "$1"
  exec {lock}>>"$1/.build.lock"
  if ! flock -n "$lock"; then
    echo "bench/run.sh: another build in $1 is running; waiting for it" >&2
    flock "$lock"
  fi
}
release_build_lock() {
  flock -u "$lock"
  exec {lock}>&-
}

hold_build_lock "$build"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DTALVORIX_OPTIMIZATION=-O2 -DTALVORIX_WINDOWS_PREFIX= \
    -DTALVORIX_WINDOWS_CLIENT_BUILD="$windows_client" >/dev/null
fi
optimisation=$(sed -n 's/^TALVORIX_OPTIMIZATION:STRING=//p' "$build/CMakeCache.txt")
if [[ -n "$optimisation" && "$optimisation" != "-O2" ]]; then
  echo "bench/run.sh: $build is built with $optimisation, not as the client ships (-O2): its figures are not comparable" >&2
fi

# Every benchmark bench/CMakeLists.txt declares (executables named bench_*; the others are
# helper programs that a benchmark starts itself).
mapfile -t benches < <(sed -n 's/^[[:space:]]*add_executable([[:space:]]*\(bench_[A-Za-z0-9_]*\).*/\1/p' "$root/bench/CMakeLists.txt")
if [[ -n "${BENCH_ONLY:-}" ]]; then
  mapfile -t benches < <(printf '%s\n' "${benches[@]}" | grep -E -- "$BENCH_ONLY" || true)
fi
if [[ ${#benches[@]} -eq 0 ]]; then
  echo "no benchmarks declared in bench/CMakeLists.txt" >&2
  exit 1
fi

# The build's own lines are kept quiet unless it fails, when they say why.
if ! log=$(ninja -C "$build" fastest_cpus "${benches[@]}" 2>&1); then
  printf '%s\n' "$log" | grep -v '^\[' >&2
  echo "bench/run.sh: the benchmarks did not build" >&2
  exit 1
fi
release_build_lock

# The start-up bench's yardsticks for the Windows client, beside it in its build (inside the test
# command's build folder, whose lock is taken for it).
if [[ -f "$windows_client/build.ninja" ]] && printf '%s\n' "${benches[@]}" | grep -qx bench_startup; then
  hold_build_lock "$(dirname "$windows_client")"
  if ! log=$(ninja -C "$windows_client" sign_in_floor bare_window 2>&1); then
    printf '%s\n' "$log" | grep -v '^\[' >&2
    echo "bench/run.sh: the Windows start-up yardsticks did not build; the start-up under wine is not measured" >&2
  fi
  release_build_lock
fi

status=0
for bench in "${benches[@]}"; do
  cpus="${BENCH_CPUS:-$("$build/bench/fastest_cpus" 2 2>/dev/null || true)}"
  pin=()
  if [[ -n "$cpus" ]] && command -v taskset >/dev/null; then pin=(taskset -c "$cpus"); fi
  if ! QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/$bench" | grep -E 'ratio=|goal'; then
    echo "$bench: failed or printed no figure" >&2
    status=1
  fi
done
exit $status
