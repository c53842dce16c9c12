#!/usr/bin/env bash
# Fresh machine to test results: installs what is missing, builds, runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
# TALVORIX_JOBS caps the build's and the tests' parallel jobs (all cores by default).
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }
bash "$here/scripts/setup.sh"
TALVORIX_JOBS="$jobs" bash "$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 120
