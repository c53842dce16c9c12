#!/usr/bin/env bash
# tst_platform_over_wire on Linux: the demo backend program started on a port of its own (the
# system picks it), the test program pointed at it, and the documents it wrote read back with the
# Linux readers. tests/windows/tst_windows_platform.sh does the same with the Windows build under
# wine.
#
# Usage: run_over_wire.sh <test program> <talvorix-localbackend> <source dir>
set -euo pipefail
program=$1 backend=$2 source=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/talvorix-platform-wire.XXXXXX")
backend_pid=""
stop() {
  if [ -n "$backend_pid" ]; then kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/backend.log" ] && { echo "--- backend.log (last lines)" >&2; tail -n 40 "$work/backend.log" >&2; }
  exit 1
}

# A certificate of this run's own: the test trusts exactly the one the backend serves.
bash "$source/scripts/demo-tls.sh" "$work/tls"
# The log is there before the backend is: on a busy machine the wait below may read it before the
# backend's shell has opened it.
: >"$work/backend.log"
"$backend" --demo --seed "$source/localbackend/demo/seed.json" --seed "$source/localbackend/demo/seed.d" \
  --port 0 --key talvorix-demo-publishable-key --cert "$work/tls/cert.pem" --private-key "$work/tls/key.pem" \
  >"$work/backend.log" 2>&1 &
backend_pid=$!
# A cold start on a busy machine; the wait ends as soon as the backend says where it listens.
deadline=$((SECONDS + 60 * ${TALVORIX_WAIT_SCALE:-3}))
url=""
until [ -n "$url" ]; do
  kill -0 "$backend_pid" 2>/dev/null || fail "the demo backend ended at start-up"
  [ $SECONDS -lt $deadline ] || fail "the demo backend did not start listening"
  url=$(sed -n 's/^talvorix-localbackend listening on \(https:[^ ]*\)$/\1/p' "$work/backend.log" | head -n 1)
  [ -n "$url" ] || sleep 0.2
done

# The box store goes to the user's data folder, the temporary documents to the temporary folder:
# here ones of the run's own.
mkdir -p "$work/home/.local/share" "$work/tmp"
env HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" TMPDIR="$work/tmp" \
  TALVORIX_TEST_BACKEND_URL="$url" TALVORIX_TEST_BACKEND_KEY=talvorix-demo-publishable-key \
  TALVORIX_TEST_BACKEND_CERT="$work/tls/cert.pem" TALVORIX_TEST_OUTPUT="$work/out" \
  "$program" || fail "the platform layers' test failed against the demo backend"
ls "$work"/home/.local/share/*/*/talvorix_boxes.sqlite >/dev/null 2>&1 || fail "no box store in the user's data folder"
[ -d "$work/tmp/talvorix-documents" ] || fail "no temporary documents folder"
left=$(find "$work/tmp/talvorix-documents" -mindepth 1)
[ -z "$left" ] || fail "the program left files in the temporary documents folder: $left"
/usr/bin/python3 "$source/tests/windows/platform/read_back.py" "$work/out" || fail "the documents do not read back"
echo "PASS: the platform layers over the wire against the demo backend"
