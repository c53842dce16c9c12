#!/usr/bin/env bash
# Configures and builds everything into build/ (incremental; ccache keeps rebuilds cheap).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
# TALVORIX_JOBS caps the parallel jobs (all cores by default) on a small or shared machine.
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }
# One build at a time in a build folder (bench/run.sh takes the same lock): two ninjas in one
# folder write the same objects at once and link each other's half-written files.
mkdir -p "$build"
exec {lock}>>"$build/.build.lock"
if ! flock -n "$lock"; then
  echo "build.sh: another build in $build is running; waiting for it" >&2
  flock "$lock"
fi
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
# The Windows cross builds run inside this one, each with its own jobs: the job slots (scripts/
# job-slot.sh) hold the compilers and linkers of all of them to $jobs at once.
# TALVORIX_BUILD_TARGET builds one target instead of everything (scripts/check.sh).
target=()
[ -n "${TALVORIX_BUILD_TARGET:-}" ] && target=(--target "$TALVORIX_BUILD_TARGET")
TALVORIX_JOB_SLOTS="$build/job-slots:$jobs" cmake --build "$build" --parallel "$jobs" "${target[@]}"
