#!/usr/bin/env bash
# The Windows client as a Windows user runs it: talvorix.exe from its shipped folder, under wine on
# a private X display, against the demo backend program running on Linux. The demo teacher signs in
# by keyboard alone, opens a course, sends a message in the course chat, exports the fees as a PDF
# and a spreadsheet (both read back), plays a protected video (or is told by the player that wine
# has no decoder for it), closes the window (exit code 0) and, started again, is still signed in.
# Screens are saved in <build>/screens/windows_*.png.
#
# The test sees the client from outside only: its pixels, the demo backend's request log, and the
# client's "whereabouts" log (the page and control the keyboard is on), which the client writes
# when asked to by QT_LOGGING_RULES.
#
# Usage: tst_windows_client.sh <windows bundle> <linux bundle> <source dir> <build dir> <demo port>
set -euo pipefail
winbundle=$1 bundle=$2 source=$3 build=$4 port=$5

for tool in Xvfb xdotool import convert wine wineserver pdftotext; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh installs it" >&2; exit 1; }
done
[ -f "$winbundle/talvorix.exe" ] || { echo "FAIL: no Windows client in $winbundle" >&2; exit 1; }

# The Windows client is built for the demo's fixed port, which a demo started by scripts/run.sh
# may hold: the run has a network of its own (under_wine.sh).
backend_pid="" client_pid=""
watched="client_pid:the_client backend_pid:the_demo_backend"
# shellcheck source=under_wine.sh
source "$(dirname "$0")/under_wine.sh" "$0" "$@"
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if port_taken; then
  echo "FAIL: port $port is in use (the demo is running?) and this machine gives the test no network of its own" >&2
  exit 1
fi
screens="$build/screens"
mkdir -p "$screens"
fail_logs="$work/backend.log $work/client-*.log $work/wine-*.log"
on_fail() { capture "$screens/windows_failed.png" 2>/dev/null && echo "the screen: $screens/windows_failed.png" >&2; }
private_display 1320x780x24
fresh_wine_prefix

# --- The shipped folder as it is, copied as a user copies it, and the demo backend with the
# certificate the folder carries (the build put it there, as for the folder scripts/windows-client.sh
# ships).
cp -r "$winbundle" "$work/app"
[ -s "$work/app/data/demo/cert.pem" ] || fail "the shipped folder has no data/demo/cert.pem"
cmp -s "$work/app/data/demo/cert.pem" "$bundle/data/demo/cert.pem" ||
  fail "the shipped folder's certificate is not the one the demo backend serves"
bash "$source/scripts/demo-media.sh" "$build/demo-media"
QT_LOGGING_RULES='talvorix.localbackend*.debug=true' \
  "$bundle/talvorix-localbackend" --demo --seed "$source/localbackend/demo/seed.json" --seed "$source/localbackend/demo/seed.d" \
  --port "$port" --key talvorix-demo-publishable-key --cert "$bundle/data/demo/cert.pem" \
  --private-key "$bundle/data/demo/key.pem" --media "$build/demo-media/kyr" >"$work/backend.log" 2>&1 &
backend_pid=$!
backend_logged() { grep -qF -- "$1" <(tail -n +"$((backend_mark + 1))" "$work/backend.log"); }
backend_mark=0
wait_for 10 "demo backend listening on port $port" backend_logged "listening on https://127.0.0.1:$port"

# --- The client.
capture() { import -window root -define png:exclude-chunk=date,time "$1"; }
client_log=""
start_client() {
  client_log="$work/client-$1.log"
  backend_mark=$(wc -l <"$work/backend.log")
  : >"$client_log"
  # A Windows program without a console has no standard error: the client writes its log into the
  # file named here (wine's Z: drive is the Linux root).
  (cd "$work/app" && exec env TALVORIX_LOG_FILE="Z:$client_log" TALVORIX_WHEREABOUTS=1 \
    QT_LOGGING_RULES='talvorix.whereabouts.debug=true;talvorix.startup.debug=true;talvorix.media.debug=true;talvorix.kyr.segments.debug=true' \
    wine ./talvorix.exe) >"$work/wine-$1.log" 2>&1 &
  client_pid=$!
}
client_logged() { grep -qF -- "$1" "$client_log"; }
last_focus() { grep 'whereabouts: focus:' "$client_log" | tail -n 1; }
focus_moves() { grep -c 'whereabouts: focus:' "$client_log" || true; }
focus_moved_from() { [ "$(focus_moves)" -gt "$1" ]; }
# Presses Tab until the keyboard is on the named control (at most a page's worth of controls),
# each time until the client says where the keyboard went.
tab_to() {
  local i moves
  for i in $(seq 1 80); do
    moves=$(focus_moves)
    xdotool key Tab
    poll_until 5 focus_moved_from "$moves" || true
    last_focus | grep -qF -- "$1" && return 0
  done
  fail "Tab never reached $1 (last: $(last_focus))"
}
window() { xdotool search --onlyvisible --name '^Talvorix$' 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window)" ]; }
focus_window() { xdotool windowactivate --sync "$(window)" 2>/dev/null || xdotool windowfocus --sync "$(window)"; }

echo "--- first start: the sign-in page"
start_client first
wait_for 60 "sign-in page" client_logged 'first frame of the sign-in page'
wait_for 20 "the client's window" has_window

# The page as painted: the sign-in button in view, and the Arabic field labels set right to left
# (their ink ends at the form's right edge, over the button's right end, and starts far from its
# left end). Looked at until it holds (the window is painted a moment after it is shown).
signin_painted() {
  capture "$screens/windows_signin.png" && /usr/bin/python3 - "$screens/windows_signin.png" >"$work/signin-check.log" 2>&1 <<'PY'
import subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
# P6 header: magic, width, height, maximum, then the pixels.
parts = ppm.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
def px(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]
def button(p):  # the theme's primary blue (#3059D6, allowing for smoothing)
    r, g, b = p
    return abs(r - 0x30) < 40 and abs(g - 0x59) < 40 and abs(b - 0xD6) < 40
rows = [y for y in range(height) if sum(button(px(x, y)) for x in range(0, width, 2)) > 100]
if not rows:
    sys.exit("no sign-in button on the screen")
# The thickest band of blue rows: the e-mail field, which has the keyboard, is ringed in the same
# blue, one or two rows at its top and bottom.
bands, start = [], rows[0]
for a, b in zip(rows, rows[1:] + [None]):
    if b != a + 1:
        bands.append((start, a))
        start = b
top, bottom = max(bands, key=lambda band: band[1] - band[0])
cols = [x for x in range(width) if button(px(x, (top + bottom) // 2))]
left, right = cols[0], cols[-1]
print(f"sign-in button at x {left}..{right}, y {top}..{bottom}")
if right - left < 250 or bottom - top < 30 or bottom >= height - 1:
    sys.exit("the sign-in button is not wholly in view")
def dark(p):
    return max(p) < 110
# The e-mail field has the keyboard, and its caret blinks at the field's left end: a dark line
# taller than any letter of the labels, which is not their ink.
ink = []
for x in range(left, right + 1):
    run = []
    for y in range(max(0, top - 260), top - 20):
        if dark(px(x, y)):
            run.append(y)
            continue
        if len(run) < 22:
            ink.extend([x] * len(run))
        run = []
    if len(run) < 22:
        ink.extend([x] * len(run))
if not ink:
    sys.exit("no text above the sign-in button")
middle = (left + right) // 2
right_half = sum(1 for x in ink if x > middle)
left_half = len(ink) - right_half
print(f"ink above the button: {right_half} pixels in the right half, {left_half} in the left")
if right_half < 3 * max(left_half, 1) or max(ink) < right - 40:
    sys.exit("the labels are not set right to left")
PY
}
fail_logs="$fail_logs $work/signin-check.log"
wait_for 20 "sign-in page painted as expected ($screens/windows_signin.png)" signin_painted
cat "$work/signin-check.log"

echo "--- signing in by keyboard"
focus_window
# The sign-in page opens with the caret in the e-mail field.
wait_for 20 "the caret in the e-mail field" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -q '#emailField'"
xdotool type --delay 20 teacher@talvorix.demo
xdotool key Tab
xdotool type --delay 20 demo-teacher-2026
xdotool key Return
wait_for 30 "sign-in request" backend_logged '"POST" "/auth/v1/token'
backend_logged '"POST" "/auth/v1/token" 200' || fail "the backend refused the typed sign-in"
wait_for 30 "the teacher's dashboard" client_logged 'whereabouts: page: /teacher'
wait_for 30 "the teacher's realtime join" backend_logged 'realtime:attendance-prompts-00000000-0000-4000-8000-000000000003" "phx_join"'
settle_screen 5 || true
capture "$screens/windows_teacher_home.png"

echo "--- a course page"
focus_window
tab_to '#courseCard'
backend_mark=$(wc -l <"$work/backend.log")
xdotool key Return
wait_for 20 "the course page" client_logged 'on TeacherCoursePage'
wait_for 20 "the course's modules" backend_logged '"GET" "/rest/v1/modules'
capture "$screens/windows_course.png"
xdotool key Escape
wait_for 20 "the dashboard again" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -q 'on TeacherSubscriptionGate'"

echo "--- the course chat"
tab_to 'QToolButton "دخول دردشة المقرر"'
xdotool key Return
wait_for 20 "the course chat" client_logged 'on StudentCourseChatPage'
tab_to '#messageInput'
capture "$work/chat-before.png"
backend_mark=$(wc -l <"$work/backend.log")
xdotool type --delay 20 "from Windows by keyboard"
xdotool key ctrl+Return
wait_for 20 "the message sent" backend_logged '"POST" "/rest/v1/course_chat_messages" 201'
changed=0
message_shows() {
  capture "$screens/windows_chat.png"
  # (compare writes large counts as 1.2e+06.)
  changed=$(compare -metric AE "$work/chat-before.png" "$screens/windows_chat.png" null: 2>&1 >/dev/null |
    awk '{ printf "%d", $1 }' || true)
  [ "${changed:-0}" -gt 2000 ]
}
poll_until 10 message_shows || fail "the sent message does not show (only ${changed:-0} pixels changed)"
xdotool key Escape

echo "--- the fees exports"
wait_for 20 "the dashboard again" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -q 'on TeacherSubscriptionGate'"
tab_to '#financeActionCard'
xdotool key Return
wait_for 20 "the fees page" client_logged 'on TeacherFinancialPage'
wait_for 20 "the fees" backend_logged '"GET" "/rest/v1/enrollment_monthly_fees" 200'
exports="$work/exports"
mkdir -p "$exports"
save_as() {  # the export's button, then the save dialog's file name
  local action=$1 file=$2
  focus_window
  tab_to "#$action"
  xdotool key Return
  wait_for 20 "the save dialog" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -q 'fileNameEdit'"
  xdotool key ctrl+a
  xdotool type --delay 10 "Z:${file}"
  xdotool key Return
  # The file appears whole (the client writes it aside and renames it), and the keyboard goes back
  # to the page when the dialog has closed.
  wait_for 60 "$file written" test -s "$file"
  wait_for 20 "the save dialog closed" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -qv 'fileNameEdit'"
}
save_as exportPdfAction "$exports/fees.pdf"
pdftotext "$exports/fees.pdf" "$exports/fees.txt" || fail "the fees PDF does not read"
grep -q "$(date +%F)" "$exports/fees.txt" || fail "the fees PDF does not carry today's date"
save_as exportExcelAction "$exports/fees.xlsx"
# Both hold the same fees: the spreadsheet's first rows (a student, a course) read in the PDF too,
# whose Arabic comes out of pdftotext in the letters' presentation forms.
/usr/bin/python3 - "$exports/fees.xlsx" "$exports/fees.txt" <<'PY' || fail "the fees spreadsheet does not read back with the PDF's fees"
import sys, unicodedata, openpyxl
# The data sheet; the workbook's empty first sheet "Sheet1" stays, as the export is made to leave it.
sheet = openpyxl.load_workbook(sys.argv[1])["التقرير المالي"]
pdf = unicodedata.normalize("NFKC", open(sys.argv[2], encoding="utf-8").read())
pdf = "".join(c for c in pdf if unicodedata.category(c) != "Cf")
rows = [[str(c.value) for c in row] for row in sheet.iter_rows()]
print(f"spreadsheet: {sheet.max_row} rows")
assert sheet.max_row > 100, "too few rows"
header = rows[0]
named = [row[header.index(column)] for row in rows[1:6] for column in ("اسم الطالب", "المقرر")]
print("first rows' students and courses:", named)
assert all(v in pdf for v in named), [v for v in named if v not in pdf]
PY

echo "--- the protected video"
# The teacher's preview plays a video as a student's player does: a playback session, the segments
# fetched from the backend, and the client's own segment server answering its Windows player. Wine
# may have no decoder for the video: then the player's error is what the test reads, and it says so.
xdotool key Escape
wait_for 20 "the dashboard again" bash -c "grep 'whereabouts: focus:' '$client_log' | tail -n 1 | grep -q 'on TeacherSubscriptionGate'"
tab_to '#videosActionCard'
backend_mark=$(wc -l <"$work/backend.log")
xdotool key Return
tab_to '#teacherVideoCard'
xdotool key Return
wait_for 30 "a playback session" backend_logged '"POST" "/functions/v1/kyr-create-playback-session" 200'
wait_for 30 "a segment from the backend" backend_logged '"POST" "/functions/v1/kyr-stream-segment" 200'
segment_served() { grep -qE 'segment server: "?(GET|HEAD)"? 20[06]' "$client_log"; }
video_outcome() { grep -qE 'talvorix.media: (first picture|media error)' "$client_log"; }
wait_for 60 "a picture or an error from the player" video_outcome
# (A playing video never settles: the picture is taken then as it is.)
settle_screen 3 || true
capture "$screens/windows_video.png"
if grep -q 'talvorix.media: first picture' "$client_log"; then
  segment_served || fail "a picture showed without the segment server being asked"
  echo "the video plays under wine: $(grep -m1 'talvorix.media: first picture' "$client_log")"
elif segment_served; then
  echo "wine could not decode the video; the segment server answered the player: $(grep -m1 'talvorix.media: media error' "$client_log")"
else
  # Wine's Media Foundation has no network source: the player fails to open the segment server's
  # address before it asks for a byte. What comes before it (the session, the segment, the player
  # given its source) has been checked; the server's answers are the Linux tests'.
  echo "wine could not open the player's source (no network source in wine's Media Foundation): $(grep -m1 'talvorix.media: media error' "$client_log")"
fi
# Whatever the player met, the page says it rather than hanging on a black picture.
grep -q 'talvorix.kyr.player: playback failure' "$client_log" || grep -q 'talvorix.media: first picture' "$client_log" ||
  fail "the player page did not take in the player's failure"
xdotool key Escape

echo "--- closing the window"
wine taskkill /im talvorix.exe >/dev/null 2>&1 || true
client_gone() { ! kill -0 "$client_pid" 2>/dev/null; }
poll_until 30 client_gone || fail "the client did not end when its window was closed"
status=0
wait "$client_pid" || status=$?
client_pid=""
[ "$status" = 0 ] || fail "the client ended with exit code $status"

echo "--- second start: still signed in"
start_client second
wait_for 60 "the teacher's dashboard at the second start" client_logged 'whereabouts: page: /teacher'
client_logged 'initial session: present' || fail "the session was not found again"
backend_logged '"POST" "/auth/v1/token?grant_type=password"' && fail "the second start signed in again"
capture "$screens/windows_second_start.png"
wine taskkill /im talvorix.exe >/dev/null 2>&1 || true
wait "$client_pid" || true
client_pid=""
echo "PASS: the Windows client signed in by keyboard, opened a course, sent a chat message, exported the fees and kept its session"
