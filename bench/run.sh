#!/usr/bin/env bash
# Builds the benchmarks when needed and runs each one, printing its ratio lines.
# Usage: bench/run.sh [build-dir]   (default: build; BUILD_DIR is honoured too)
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
build="${1:-${BUILD_DIR:-$root/build}}"

# One build at a time in a build folder: two ninjas writing the same objects and programs at once
# link each other's half-written files (a bench without its main, say). The lock is the one
# scripts/build.sh takes, held while configuring and building; the benches then run without it.
mkdir -p "$build"
exec {lock}>>"$build/.build.lock"
if ! flock -n "$lock"; then
  echo "bench/run.sh: another build in $build is running; waiting for it" >&2
  flock "$lock"
fi

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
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
flock -u "$lock"
exec {lock}>&-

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
