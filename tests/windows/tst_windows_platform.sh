#!/usr/bin/env bash
# The platform layers' own test (tests/windows/platform/tst_platform_over_wire.cpp) in its Windows
# build, under wine on a private X display, against the demo backend program running on Linux: the
# wire client, realtime, storage, the box store and the documents, each a real round trip. The
# program runs from a copy of the shipped folder (the toolkit's DLLs and plug-ins, the modules and
# fonts in data/), with the test library beside it; its exit code decides, and what it leaves
# behind is read from Linux: the box store's database in the Windows user's own folder, an empty
# temporary documents folder, the PDF and the spreadsheet it wrote (pdftotext, openpyxl), and the
# report and question sheet it printed, page by page against their saved PDFs.
#
# Usage: tst_windows_platform.sh <windows bundle> <windows test folder> <talvorix-localbackend> <source dir>
set -euo pipefail
winbundle=$1 wintests=$2 backend=$3 source=$4

for tool in Xvfb xauth wine wineserver pdftotext openssl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh installs it" >&2; exit 1; }
done
[ -f "$winbundle/data/net.dll" ] || { echo "FAIL: no Windows build of the client in $winbundle" >&2; exit 1; }
[ -f "$wintests/tst_platform_over_wire.exe" ] || { echo "FAIL: no Windows test program in $wintests" >&2; exit 1; }

backend_pid="" test_pid=""
watched="test_pid:the_test_program backend_pid:the_demo_backend"
# shellcheck source=under_wine.sh
source "$(dirname "$0")/under_wine.sh" "$0" "$@"
fail_logs="$work/wineboot.log $work/backend.log $work/wine.log"
private_display 1024x768x24
fresh_wine_prefix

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
temporary=$(find "$WINEPREFIX/drive_c" -type d -name talvorix-documents 2>/dev/null | head -n 1)
[ -n "$temporary" ] || fail "no temporary documents folder on the wine drive"
echo "temporary documents: ${temporary#"$WINEPREFIX/"}"
left=$(find "$temporary" -mindepth 1)
[ -z "$left" ] || fail "the program left files in the temporary documents folder: $left"
/usr/bin/python3 "$source/tests/windows/platform/read_back.py" "$work/out" || fail "the documents written under wine do not read back"
# The print previews as they showed under wine, beside the walk's screens, to look at.
screens="$(dirname "$(dirname "$winbundle")")/screens"
mkdir -p "$screens"
for kind in report sheet; do
  [ ! -f "$work/out/$kind-preview.png" ] || cp "$work/out/$kind-preview.png" "$screens/windows_print_preview_$kind.png"
done
echo "PASS: the platform layers' test passed under wine against the demo backend on Linux, and its files read back"
