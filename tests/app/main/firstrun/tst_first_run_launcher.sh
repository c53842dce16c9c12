#!/usr/bin/env bash
# The deliverables as a newcomer runs them: the demo backend program and the launcher as separate
# processes (as scripts/run.sh starts them), the launcher on a real X display, and every demo
# account signed in by typing into the real sign-in page. Each home is saved as a screenshot in
# <build>/screens/launcher_home_<role>.png.
#
# Usage: tst_first_run_launcher.sh <bundle dir> <source dir> <build dir> <demo port>
set -euo pipefail
bundle=$1 source=$2 build=$3 port=$4

# The launcher is built for the demo's fixed port, which a demo started by scripts/run.sh may be
# holding on this machine. The test then runs in a network of its own (a new user and network
# namespace, whose loopback has every port free), so it never meets the running demo. The X
# server is started inside it too: its abstract socket belongs to the network namespace.
if [ -z "${TALVORIX_LAUNCHER_TEST_OWN_NETWORK:-}" ] && unshare --user --map-root-user --net true 2>/dev/null; then
  export TALVORIX_LAUNCHER_TEST_OWN_NETWORK=1
  exec unshare --user --map-root-user --net bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if port_taken; then
  echo "FAIL: port $port is in use (the demo is running?) and this machine gives the test no network of its own" >&2
  exit 1
fi

for tool in Xvfb xdotool import compare openssl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh installs it" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talvorix-launcher-test.XXXXXX")
screens="$build/screens"
mkdir -p "$screens"
xvfb_pid="" backend_pid="" client_pid=""
stop() {
  local pid
  for pid in $client_pid $backend_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  # A launcher that is still there but never got as far as expected: where each of its threads is.
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null && command -v gdb >/dev/null; then
    echo "--- the launcher's threads" >&2
    timeout 60 gdb -batch -p "$client_pid" -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' >&2 || true
  fi
  for log in "$work"/backend.log "$work"/client-*.log; do
    [ -f "$log" ] && { echo "--- ${log##*/} (last lines)" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# Polls a condition until it holds or the deadline passes; a process that died ends the wait early.
# The deadlines are what a quiet machine needs, times a margin for a machine busy with other tests
# (a cold start of the client there can take several times as long); a wait that succeeds ends at
# once, so only a real failure waits the whole margin.
wait_scale=${TALVORIX_WAIT_SCALE:-3}
wait_for() {
  local seconds=$(($1 * wait_scale)) what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ -z "$backend_pid" ] || kill -0 "$backend_pid" 2>/dev/null || fail "the demo backend ended while waiting for $what"
    [ -z "$client_pid" ] || kill -0 "$client_pid" 2>/dev/null || fail "the launcher ended while waiting for $what"
    [ $SECONDS -lt $deadline ] || fail "no $what within ${seconds}s"
    sleep 0.1
  done
}

# Lines the backend logged since the current launcher started.
# (grep reads a process substitution: under pipefail an early-exiting grep -q would fail the pipe.)
backend_since_start() { tail -n +"$((backend_mark + 1))" "$work/backend.log"; }
backend_logged() { grep -qF -- "$1" <(backend_since_start); }

# --- X display: a private Xvfb on the first free display number, reachable only with our cookie.
# The server takes every cookie in its file whatever display the entry names; the client needs the
# entry for the real number, added once the server has reported it.
export XAUTHORITY="$work/xauthority"
(umask 077 && : >"$XAUTHORITY")
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1300x740x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_reported() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
wait_for 10 "X display" display_reported
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# --- The demo backend, started as scripts/run.sh starts it; request logging shows what each home loads.
bash "$source/scripts/demo-tls.sh" "$bundle/data/demo"
QT_LOGGING_RULES='talvorix.localbackend*.debug=true' \
  "$bundle/talvorix-localbackend" --demo --seed "$source/localbackend/demo/seed.json" --seed "$source/localbackend/demo/seed.d" --port "$port" \
  --key talvorix-demo-publishable-key --cert "$bundle/data/demo/cert.pem" --private-key "$bundle/data/demo/key.pem" \
  >"$work/backend.log" 2>&1 &
backend_pid=$!
backend_mark=0
wait_for 10 "demo backend listening on port $port" backend_logged "listening on https://127.0.0.1:$port"

# --- Screen captures. A frame counts as settled when three captures in a row are identical (the
# date chunks are left out so equal pixels give equal files).
capture() { import -window root -define png:exclude-chunk=date,time "$1"; }
settled_screen() {
  local out=$1 _
  capture "$work/prev.png"
  for _ in 1 2; do
    capture "$work/cur.png"
    cmp -s "$work/prev.png" "$work/cur.png" || return 1
  done
  mv "$work/cur.png" "$out"
}
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1 || true; }
# A settled screen that differs from a reference in at least a tenth of its pixels: the sign-in page
# against the empty display, a home against the sign-in page (the busy sign-in button or a blinking
# caret change far fewer).
settled_unlike() {
  local out=$1 reference=$2 changed
  settled_screen "$out" || return 1
  changed=$(differing_pixels "$reference" "$out")
  echo "  settled screen differs from ${reference##*/} in ${changed%.*} pixels"
  [ "${changed%.*}" -ge $((1300 * 740 / 10)) ]
}

capture "$work/empty.png"

# role email password user-id requests-the-home-makes (comma separated; beyond the role look-up)
roles=(
  "admin admin@talvorix.demo demo-admin-2026 00000000-0000-4000-8000-000000000001 -"
  "assistant assistant@talvorix.demo demo-assistant-2026 00000000-0000-4000-8000-000000000002 /rest/v1/admin_assistants"
  "teacher teacher@talvorix.demo demo-teacher-2026 00000000-0000-4000-8000-000000000003 -"
  "student student@talvorix.demo demo-student-2026 00000000-0000-4000-8000-000000000004 /rest/v1/enrollments,/rest/v1/courses"
  "parent parent@talvorix.demo demo-parent-2026 00000000-0000-4000-8000-000000000005 -"
)

visible_windows() { xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | wc -l; }
has_windows() { [ "$(visible_windows)" -ge "$1" ]; }
signin_page_drawn() { grep -qF 'first frame of the sign-in page' "$client_log"; }

for entry in "${roles[@]}"; do
  read -r role email password user_id requests <<<"$entry"
  echo "--- $role"
  # A fresh home and data folder: the launcher starts signed out, as on a new machine. The bus
  # address points nowhere so no keychain (the developer's own included) keeps the session.
  home="$work/home-$role"
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  client_log="$work/client-$role.log"
  backend_mark=$(wc -l <"$work/backend.log")
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" QT_QPA_PLATFORM=xcb \
    QT_LOGGING_RULES='talvorix.startup.debug=true' "$bundle/talvorix" >"$client_log" 2>&1 &
  client_pid=$!

  wait_for 20 "sign-in page ($role)" signin_page_drawn
  wait_for 10 "launcher window ($role)" has_windows 1
  wait_for 10 "settled sign-in page ($role)" settled_unlike "$work/signin.png" "$work/empty.png"
  [ "$role" = admin ] && cp "$work/signin.png" "$screens/launcher_signin.png"

  # The fresh page has the caret in the e-mail field; Tab reaches the password field, and Enter in
  # the password field signs in.
  window=$(xdotool search --onlyvisible --pid "$client_pid" | sed -n 1p)
  timeout $((10 * wait_scale)) xdotool windowfocus --sync "$window" || fail "the $role launcher window took no focus"
  xdotool type --delay 15 "$email"
  xdotool key Tab
  xdotool type --delay 15 "$password"
  xdotool key Return

  wait_for 20 "sign-in request ($role)" backend_logged '"POST" "/auth/v1/token"'
  backend_logged '"POST" "/auth/v1/token" 200' ||
    fail "the backend refused the typed sign-in of $email"
  # The client's realtime join names the signed-in user: the typed account, not another.
  wait_for 20 "realtime join of $email" backend_logged "realtime:attendance-prompts-$user_id\" \"phx_join\""
  if [ "$requests" != - ]; then
    IFS=, read -r -a paths <<<"$requests"
    for path in "${paths[@]}"; do
      wait_for 20 "$path from the $role home" backend_logged "\"GET\" \"$path\" 200"
    done
  fi
  # The demo student has an attendance request waiting; its dialog comes up over her home.
  [ "$role" = student ] && wait_for 20 "attendance dialog over the student home" has_windows 2
  wait_for 20 "settled $role home" settled_unlike "$screens/launcher_home_$role.png" "$work/signin.png"

  kill -0 "$client_pid" 2>/dev/null || fail "the launcher ended on the $role home"
  kill "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
  echo "$role home: $screens/launcher_home_$role.png"
done
echo "PASS: every demo account reached its home through the launcher's sign-in page"
