#!/usr/bin/env bash
# Fresh machine to test results: installs what is missing, builds, runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
# TALVORIX_JOBS caps the build's and the tests' parallel jobs (all cores by default).
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }
bash "$here/scripts/setup.sh"
# The Windows toolchain (built once per machine into a cache outside the clone: about 70 minutes of
# processor time the first time, seconds when it is there) for the tests that run the Windows
# build under wine: the whole client walked by keyboard, the platform layers' own test, the engine
# and the host program. TALVORIX_WINDOWS=0 leaves them out (they report themselves skipped); a
# toolchain that cannot be built leaves them out too, saying why.
windows_prefix=""
if [ "${TALVORIX_WINDOWS:-1}" != 0 ]; then
  if ! windows_prefix=$(TALVORIX_WINDOWS_JOBS="$jobs" TALVORIX_WINDOWS_QUIET=1 bash "$here/scripts/windows-toolchain.sh"); then
    echo "The Windows toolchain could not be built (see above); the Windows client's tests are skipped." >&2
    windows_prefix=""
  fi
fi
TALVORIX_JOBS="$jobs" bash "$here/scripts/build.sh" -DTALVORIX_WINDOWS_PREFIX="$windows_prefix"
cd "$build"
# A test spends about a third of its time waiting on its event loop (a reply, a timer, a child
# process), so twice as many tests as jobs keep the cores busy; the tests hold at that load and
# more (scripts/stress-tests.sh runs them at twice the cores beside a busy process on each core).
ctest --output-on-failure --parallel "$((jobs * 2))" --timeout 120
