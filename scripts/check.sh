#!/usr/bin/env bash
# Checks for whoever edits the code, beside the test command: each header of the kit and of the
# shared core compiled on its own (app/CMakeLists.txt, the target app_header_checks). The libraries
# are unity builds, which would hide a header that leans on one of ours included before it; the
# test command leaves this check out, as it recompiled every header in every cold run for edits that
# touch a few. Run it after editing a header in app/core, before sending the change.
# Uses the build folder the test command makes (TALVORIX_BUILD_DIR names another).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }
# The lock scripts/build.sh and bench/run.sh take: one build at a time in a build folder.
mkdir -p "$build"
exec {lock}>>"$build/.build.lock"
if ! flock -n "$lock"; then
  echo "check.sh: another build in $build is running; waiting for it" >&2
  flock "$lock"
fi
[[ -f "$build/build.ninja" ]] || cmake -S "$here" -B "$build" -G Ninja -DTALVORIX_WINDOWS_PREFIX= >/dev/null
cmake --build "$build" --target app_header_checks --parallel "$jobs"
echo "check.sh: every header of app/core compiles on its own"
