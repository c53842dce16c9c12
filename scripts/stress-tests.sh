#!/usr/bin/env bash
# Runs the built tests several times on a machine made busy on purpose, to bring out the races and
# timing assumptions that a quiet machine hides: every core is kept busy by another process while
# CTest runs twice as many tests side by side as there are cores.
#
# Usage: [N=5] [TALVORIX_BUILD_DIR=build] bash scripts/stress-tests.sh [ctest -R pattern]
#
# Build first (bash scripts/test.sh, or cmake --build build). Each run's full log is kept in
# <build>/stress/run-<k>.log; at the end each test that failed is printed with the run it failed
# in and its assertion lines. The exit status is 0 only when every run passed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVORIX_BUILD_DIR:-$root/build}
runs=${N:-5}
pattern=${1:-}
cores=$(nproc)
jobs=$((cores * 2))

[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build: run bash scripts/test.sh first" >&2; exit 2; }
case $runs in '' | *[!0-9]*) echo "N must be a whole number, not '$runs'" >&2; exit 2 ;; esac

out="$build/stress"
rm -rf "$out"
mkdir -p "$out"

# One busy process per core, at the tests' own priority, for as long as the runs last.
burners=()
stop_burners() {
  local pid
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  burners=()
}
trap stop_burners EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq "$cores"); do
  yes >/dev/null &
  burners+=($!)
done

# The assertion lines of one test in a CTest log: QtTest's FAIL!/Loc: pairs, the shell tests'
# FAIL: lines, crashes and the time-out note.
assertions_of() {
  local log=$1 test=$2
  awk -v test="$test" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " test "$" { inside = 1; next }
    inside && $0 ~ "^\"" test "\" end time:" { inside = 0 }
    inside && (/^FAIL!/ || /^   Loc:/ || /^FAIL:/ || /Caught unhandled exception/ || /^QFATAL/ ||
               /Received signal/ || /^Test (Failed|Timeout)/ || /Segmentation/ || /Aborted/) { print "    " $0 }
  ' "$log" | head -n 20
}

echo "stress: $runs run(s) of the tests in $build at -j$jobs, with $cores core(s) kept busy"
declare -A failures=()
failed_any=0
for run in $(seq "$runs"); do
  args=(--test-dir "$build" -j"$jobs" --output-on-failure)
  [ -n "$pattern" ] && args+=(-R "$pattern")
  started=$SECONDS
  ctest "${args[@]}" >"$out/run-$run.summary" 2>&1
  status=$?
  cp "$build/Testing/Temporary/LastTest.log" "$out/run-$run.log" 2>/dev/null || true
  # CTest lists the failed tests at the end: "  12 - tst_foo (Failed)".
  mapfile -t failed < <(sed -n '/The following tests FAILED:/,$p' "$out/run-$run.summary" |
    sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\).*$/\1 \2/p')
  echo "run $run: $((SECONDS - started)) s, ${#failed[@]} failed"
  [ "$status" -ne 0 ] && [ "${#failed[@]}" -eq 0 ] && failed=("ctest exited-with-$status")
  for entry in "${failed[@]}"; do
    failed_any=1
    name=${entry%% *}
    failures[$name]+="$run "
    echo "  $name (${entry#* })"
    [ -f "$out/run-$run.log" ] && assertions_of "$out/run-$run.log" "$name"
  done
done

stop_burners
if [ "$failed_any" -eq 0 ]; then
  echo "stress: every test passed in all $runs run(s)"
  exit 0
fi
echo "stress: failed tests (the runs they failed in; logs in $out):"
for name in $(printf '%s\n' "${!failures[@]}" | sort); do
  echo "  $name: run(s) ${failures[$name]}"
done
exit 1
