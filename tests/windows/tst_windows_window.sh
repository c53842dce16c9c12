#!/usr/bin/env bash
# The Windows client's window as a Windows user meets it on a small screen: the shipped folder under
# wine in a wine desktop of the given size, whose windows wine frames itself with a Windows caption
# and borders. The demo teacher signs in by keyboard; then, read from the screen's pixels and from
# the system's own view of the window (tests/windows/win/window_probe.cpp):
#   - the window opens inside the work area, titled "Talvorix";
#   - the page fills exactly the window's client area: the page header's top row (its title, its
#     buttons) wholly below the caption, and no empty band at the bottom, in the normal and the
#     maximised window;
#   - closed maximised, the window comes back maximised at the next start;
#   - minimised, a later start of the program brings it back (maximised, as it was) and to the
#     front, and ends.
# Screens are saved in <build>/screens/windows_window_<size>_*.png.
#
# Usage: tst_windows_window.sh <windows bundle> <linux bundle> <source dir> <build dir> <demo port> <WxH> <window_probe.exe>
set -euo pipefail
winbundle=$1 bundle=$2 source=$3 build=$4 port=$5 size=$6 probe=$7

for tool in Xvfb xdotool import convert wine wineserver; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh installs it" >&2; exit 1; }
done
[ -f "$winbundle/talvorix.exe" ] || { echo "FAIL: no Windows client in $winbundle" >&2; exit 1; }
[ -f "$probe" ] || { echo "FAIL: no window probe at $probe" >&2; exit 1; }

backend_pid=""
watched="backend_pid:the_demo_backend"
# shellcheck source=under_wine.sh
source "$(dirname "$0")/under_wine.sh" "$0" "$@"
screens="$build/screens"
mkdir -p "$screens"
shot="$screens/windows_window_${size}"
fail_logs="$work/backend.log $work/client-*.log $work/wine-*.log"
on_fail() { capture "${shot}_failed.png" 2>/dev/null && echo "the screen: ${shot}_failed.png" >&2; }
capture() { import -window root -define png:exclude-chunk=date,time "$1"; }
private_display "${size}x24"
fresh_wine_prefix
# Every program of this wine user runs in one wine desktop as large as the screen: wine draws the
# windows' captions and borders itself there, as Windows does, and the probe sees the client's window.
registry 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d talvorix
registry 'HKCU\Software\Wine\Explorer\Desktops' /v talvorix /t REG_SZ /d "$size"

cp -r "$winbundle" "$work/app"
cp "$probe" "$work/window_probe.exe"
QT_LOGGING_RULES='talvorix.localbackend*.debug=true' \
  "$bundle/talvorix-localbackend" --demo --seed "$source/localbackend/demo/seed.json" --seed "$source/localbackend/demo/seed.d" \
  --port "$port" --key talvorix-demo-publishable-key --cert "$bundle/data/demo/cert.pem" \
  --private-key "$bundle/data/demo/key.pem" >"$work/backend.log" 2>&1 &
backend_pid=$!
backend_logged() { grep -qF -- "$1" "$work/backend.log"; }
wait_for 10 "demo backend listening on port $port" backend_logged "listening on https://127.0.0.1:$port"

client_log=""
start_client() {
  client_log="$work/client-$1.log"
  : >"$client_log"
  (cd "$work/app" && exec env TALVORIX_LOG_FILE="Z:$client_log" TALVORIX_WHEREABOUTS=1 \
    QT_LOGGING_RULES='talvorix.whereabouts.debug=true;talvorix.startup.debug=true;talvorix.main.info=true' \
    wine talvorix.exe) >"$work/wine-$1.log" 2>&1 &
}
client_logged() { grep -qF -- "$1" "$client_log"; }
# The window as the system has it: "title=... outer=x,y,WxH client=... work=... zoomed=0 ...".
state() { (cd "$work" && wine ./window_probe.exe state 2>/dev/null | tr -d '\r'); }
probe() { (cd "$work" && wine ./window_probe.exe "$1" >/dev/null 2>&1); }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }
is_state() { state | grep -q " $1"; }
# The program's window is gone (the probe finds none).
ended() { ! (cd "$work" && wine ./window_probe.exe state >/dev/null 2>&1); }

# The page as painted in the window's client area (x,y,WxH on the screen): its top rows are the
# page's own background above the header, the header's ink starts below them and within the
# header's height, and no row at the bottom is the black of an empty band. Looked at until it
# holds, as the window is laid out and painted a moment after it changes; what the last look
# found is in page-check.log.
page_fills() {
  local name=$1 now client size
  now=$(state)
  client=$(field client "$now")
  size="0,0,${client#*,*,}"
  # As the system has it: the engine's view and the app's root window exactly on the client area.
  [ "$(field view "$now")" = "$size" ] && [ "$(field root "$now")" = "$size" ] || {
    echo "the view does not lie exactly on the window's client area ($name): $now" >"$work/page-check.log"
    return 1
  }
  capture "${shot}_${name}.png"
  /usr/bin/python3 - "${shot}_${name}.png" "$client" >"$work/page-check.log" 2>&1 <<'PY'
import subprocess, sys, re
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
parts = ppm.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
x0, y0, w, h = map(int, re.match(r"(-?\d+),(-?\d+),(\d+)x(\d+)", sys.argv[2]).groups())
print(f"client area {w}x{h} at {x0},{y0} on a {width}x{height} screen")
if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
    sys.exit("the client area is not wholly on the screen")
def px(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]
def row(y):
    return [px(x, y) for x in range(x0, x0 + w)]
def black(p):
    return max(p) < 24
# No empty band at the bottom.
for y in range(y0 + h - 6, y0 + h):
    dark = sum(map(black, row(y)))
    if dark > w // 3:
        sys.exit(f"row {y - y0} of the client area is {100 * dark // w}% black: an empty band at the bottom")
# The top of the page: the first rows are one colour (the page's background), the header's ink
# comes below them.
top = row(y0)
background = max(set(top), key=top.count)
def ink(y):
    return sum(1 for p in row(y) if max(abs(a - b) for a, b in zip(p, background)) > 40)
first = next((y for y in range(y0, y0 + min(h, 160)) if ink(y) > 2), None)
print(f"page background {background}, first row with ink {None if first is None else first - y0}")
if first is None:
    sys.exit("no page header in the top of the client area")
if first - y0 < 4:
    sys.exit("the page header's top row is cut by the top of the client area")
PY
}
fail_logs="$fail_logs $work/page-check.log"
check_page() {
  wait_for 20 "page filling the window's client area ($1, ${shot}_$1.png)" page_fills "$1"
  cat "$work/page-check.log"
}

echo "--- first start: inside the work area"
start_client first
wait_for 60 "sign-in page" client_logged 'first frame of the sign-in page'
wait_for 20 "the window shown" is_state 'visible=1'
# Looked at until it holds: the window is placed and laid out a moment after it is shown.
first_state=""
inside_work_area() {
  first_state=$(state)
  /usr/bin/python3 - "$first_state" 2>/dev/null <<'PY'
import re, sys
def rect(name):
    x, y, w, h = map(int, re.search(rf" {name}=(-?\d+),(-?\d+),(\d+)x(\d+)", " " + sys.argv[1]).groups())
    return x, y, x + w, y + h
outer, work, client = rect("outer"), rect("work"), rect("client")
assert work[0] <= outer[0] and work[1] <= outer[1] and outer[2] <= work[2] and outer[3] <= work[3], (outer, work)
# The engine's view and the app's root window lie exactly on the client area.
size = f"0,0,{client[2] - client[0]}x{client[3] - client[1]}"
for name in ("view", "root"):
    got = re.search(rf" {name}=(\S+)", sys.argv[1]).group(1)
    assert got == size, (name, got, size)
PY
}
poll_until 20 inside_work_area || fail "the window does not open inside the work area: $first_state"
echo "window: $first_state"
[ "$(field title "$first_state")" = Talvorix ] || fail "the window's title is not Talvorix"

echo "--- signing in by keyboard"
# The keyboard goes to the wine desktop's X window; wine hands it to the window in front.
desktop=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -n 1)
[ -n "$desktop" ] || fail "no wine desktop on the screen"
xdotool windowfocus --sync "$desktop" 2>/dev/null || true
last_focus() { grep 'whereabouts: focus:' "$client_log" | tail -n 1; }
focus_moves() { grep -c 'whereabouts: focus:' "$client_log" || true; }
focus_moved_from() { [ "$(focus_moves)" -gt "$1" ]; }
# Presses Tab until the keyboard is on the named control, each time until the client says where
# the keyboard went.
tab_to() {
  local i moves
  for i in $(seq 1 30); do
    last_focus | grep -qF -- "$1" && return 0
    moves=$(focus_moves)
    xdotool key Tab
    poll_until 5 focus_moved_from "$moves" || true
  done
  fail "Tab never reached $1 (last: $(last_focus))"
}
tab_to '#emailField'
xdotool type --delay 20 teacher@talvorix.demo
# Enter in the e-mail field goes on to the password, and from there signs in.
xdotool key Return
xdotool type --delay 20 demo-teacher-2026
xdotool key Return
wait_for 30 "the teacher's dashboard" client_logged 'whereabouts: page: /teacher'
check_page normal

echo "--- maximised"
probe maximize
wait_for 20 "the window maximised" is_state 'zoomed=1'
check_page maximised

echo "--- closed maximised, started again"
probe close
wait_for 30 "the program's end" ended
start_client second
wait_for 60 "the teacher's dashboard at the second start" client_logged 'whereabouts: page: /teacher'
wait_for 20 "the window shown" is_state 'visible=1'
is_state 'zoomed=1' || fail "the window closed maximised did not come back maximised: $(state)"
check_page maximised_again

echo "--- minimised, and the program started again"
probe minimize
wait_for 20 "the window minimised" is_state 'iconic=1'
start_client third
wait_for 60 "the later start's hand-over" client_logged 'handed over to the running client'
wait_for 20 "the window back" is_state 'iconic=0'
state_back=$(state)
echo "window: $state_back"
[ "$(field zoomed "$state_back")" = 1 ] || fail "the window came back, not maximised as it was: $state_back"
[ "$(field foreground "$state_back")" = 1 ] || fail "the window came back behind others: $state_back"
check_page brought_back

probe close
wait_for 30 "the program's end" ended
echo "PASS: at $size the window opened inside the work area, its page filled the client area (normal and maximised), it came back maximised, and a later start brought it back from the task bar"
