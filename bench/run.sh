#!/usr/bin/env bash
# Builds the benchmarks when needed and runs each one, printing its ratio lines.
# Usage: bench/run.sh [build-dir]   (default: build; BUILD_DIR is honoured too)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi

# Every benchmark bench/CMakeLists.txt declares (executables named bench_*; the others are
# helper programs that a benchmark starts itself).
mapfile -t benches < <(sed -n 's/^[[:space:]]*add_executable([[:space:]]*\(bench_[A-Za-z0-9_]*\).*/\1/p' "$root/bench/CMakeLists.txt")
if [[ ${#benches[@]} -eq 0 ]]; then
  echo "no benchmarks declared in bench/CMakeLists.txt" >&2
  exit 1
fi

ninja -C "$build" "${benches[@]}" >/dev/null

status=0
for bench in "${benches[@]}"; do
  if ! QT_QPA_PLATFORM=offscreen "$build/bench/$bench" | grep -E 'ratio='; then
    echo "$bench: failed or printed no ratio" >&2
    status=1
  fi
done
exit $status
