#!/usr/bin/env bash
# Fresh machine to a running client: installs what is missing, builds, starts the client.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
exec "$build/bundle/talvorix" "$@"
