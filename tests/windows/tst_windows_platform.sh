#!/usr/bin/env bash
# The platform layers' own test (tests/windows/platform/tst_platform_over_wire.cpp) in its Windows
# build, under wine on a private X display, against the demo backend program running on Linux: the
# wire client, realtime, storage, the box store and the documents, each a real round trip. The
# program runs from a copy of the shipped folder (the toolkit's DLLs and plug-ins, the modules and
# fonts in data/), with the test library beside it; its exit code decides, and what it leaves
# behind is read from Linux: the box store's database in the Windows user's own folder, and the
# PDF and the spreadsheet it wrote (pdftotext, openpyxl).
#
# Usage: tst_windows_platform.sh <windows bundle> <windows test folder> <talvorix-localbackend> <source dir>
set -euo pipefail
winbundle=$1 wintests=$2 backend=$3 source=$4

# A network of its own (and its X server with it), as the client's walk under wine has: nothing
# else on the machine reaches this run's backend, nor it theirs.
if [ -z "${TALVORIX_WINDOWS_TEST_OWN_NETWORK:-}" ] && unshare --user --map-root-user --net true 2>/dev/null; then
  export TALVORIX_WINDOWS_TEST_OWN_NETWORK=1
  exec unshare --user --map-root-user --net bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
for tool in Xvfb xauth wine wineserver pdftotext openssl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh installs it" >&2; exit 1; }
done
[ -f "$winbundle/data/net.dll" ] || { echo "FAIL: no Windows build of the client in $winbundle" >&2; exit 1; }
[ -f "$wintests/tst_platform_over_wire.exe" ] || { echo "FAIL: no Windows test program in $wintests" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/talvorix-windows-platform.XXXXXX")
# wine's server keeps its socket folder in TMPDIR: inside the run's folder, it goes with it.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
xvfb_pid="" backend_pid="" test_pid=""
stop() {
  local pid
  for pid in $test_pid $backend_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  timeout 60 wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/wineboot.log "$work"/backend.log "$work"/wine.log "$work"/crash.txt; do
    [ -s "$log" ] && { echo "--- ${log##*/} (last lines)" >&2; tail -n 60 "$log" >&2; }
  done
  exit 1
}

# Deadlines are what a quiet machine needs, times a margin for a busy one; a wait that succeeds
# ends at once.
wait_scale=${TALVORIX_WAIT_SCALE:-3}
wait_for() {
  local seconds=$(($1 * wait_scale)) what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ -z "$backend_pid" ] || kill -0 "$backend_pid" 2>/dev/null || fail "the demo backend ended while waiting for $what"
    [ $SECONDS -lt $deadline ] || fail "no $what within ${seconds}s"
    sleep 0.2
  done
}

# --- X display, private to this test (the toolkit's Windows platform plug-in needs one).
export XAUTHORITY="$work/xauthority"
(umask 077 && : >"$XAUTHORITY")
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_reported() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
wait_for 10 "X display" display_reported
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# --- A fresh Windows user: a new wine prefix (half a minute or more on a busy machine). A crash
# writes its backtrace into crash.txt (wine's debugger, started by the system's just-in-time
# debugger entry) instead of opening the crash dialog and waiting for a click nobody gives.
echo "--- making the wine prefix"
timeout $((120 * wait_scale)) wine wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot did not make the prefix"
timeout $((60 * wait_scale)) wineserver -w 2>/dev/null || true
# (wine's command interpreter finds the debugger by its full path only.)
printf '@echo off\r\nC:\\windows\\system32\\winedbg.exe --auto %%1 %%2 > Z:%s 2>&1\r\n' \
  "$(printf '%s' "$work/crash.txt" | tr / '\\')" >"$work/crash.bat"
registry() { timeout $((60 * wait_scale)) wine reg add "$@" /f >>"$work/wineboot.log" 2>&1 || fail "wine reg add $1 /v $3 failed"; }
registry 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
  /d "cmd /c Z:$(printf '%s' "$work/crash.bat" | tr / '\\') %ld %ld"
registry 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1
registry 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
timeout $((60 * wait_scale)) wineserver -w 2>/dev/null || true

# --- The shipped folder, as a user copies it, with the test program and its test library beside
# talvorix.exe (the modules and fonts are found in data/ as the client finds them).
cp -r "$winbundle" "$work/app"
cp "$wintests"/*.exe "$wintests"/*.dll "$work/app/"

# --- The demo backend on Linux, with a certificate of this run's own, which the test pins.
bash "$source/scripts/demo-tls.sh" "$work/tls"
"$backend" --demo --seed "$source/localbackend/demo/seed.json" --seed "$source/localbackend/demo/seed.d" \
  --port 0 --key talvorix-demo-publishable-key --cert "$work/tls/cert.pem" --private-key "$work/tls/key.pem" \
  >"$work/backend.log" 2>&1 &
backend_pid=$!
listening() { grep -q '^talvorix-localbackend listening on https://127\.0\.0\.1:[0-9]*$' "$work/backend.log"; }
wait_for 20 "demo backend listening" listening
url=$(sed -n 's/^talvorix-localbackend listening on //p' "$work/backend.log" | head -n 1)

# --- The test program under wine; wine's Z: drive is the Linux root. Its log goes to a file it
# names itself: under wine the program's standard output, when it is a file, comes out empty.
echo "--- tst_platform_over_wire.exe under wine against $url"
mkdir -p "$work/out"
: >"$work/test.log"
(cd "$work/app" && exec env TALVORIX_TEST_BACKEND_URL="$url" TALVORIX_TEST_BACKEND_KEY=talvorix-demo-publishable-key \
  TALVORIX_TEST_BACKEND_CERT="Z:$work/tls/cert.pem" TALVORIX_TEST_OUTPUT="Z:$work/out" \
  timeout $((100 * wait_scale)) wine ./tst_platform_over_wire.exe -o "Z:$work/test.log,txt") >"$work/wine.log" 2>&1 &
test_pid=$!
status=0
wait "$test_pid" || status=$?
test_pid=""
cat "$work/test.log"
[ ! -s "$work/crash.txt" ] || fail "the test program crashed under wine (its backtrace below)"
[ "$status" != 124 ] || fail "the test program did not end within $((100 * wait_scale))s"
[ "$status" = 0 ] || fail "the test program ended with exit code $status"
grep -q '^Totals: [1-9][0-9]* passed, 0 failed' "$work/test.log" || fail "the test program's log has no clean totals"

# --- What it left behind, read from Linux.
boxes=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/*/talvorix_boxes.sqlite' -size +0 2>/dev/null | head -n 1)
[ -n "$boxes" ] || fail "no box store in the Windows user's AppData folder"
echo "box store: ${boxes#"$WINEPREFIX/"}"
/usr/bin/python3 "$source/tests/windows/platform/read_back.py" "$work/out" || fail "the documents written under wine do not read back"
echo "PASS: the platform layers' test passed under wine against the demo backend on Linux, and its files read back"
