#!/usr/bin/env bash
# Checks for whoever edits the code, beside the test command: each header of the kit and of the
# shared core compiled on its own (app/CMakeLists.txt, the target app_header_checks). The libraries
# are unity builds, which would hide a header that leans on one of ours included before it; the
# test command leaves this check out, as it recompiled every header in every cold run for edits that
# touch a few. Run it after editing a header in app/core, before sending the change.
# Uses the build folder the test command makes (TALVORIX_BUILD_DIR names another).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The same folder, lock and jobs as the test command's build (scripts/build.sh).
TALVORIX_BUILD_TARGET=app_header_checks bash "$here/scripts/build.sh"
echo "check.sh: every header of app/core compiles on its own"
