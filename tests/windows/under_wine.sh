# What the tests that run a Windows build under wine share; sourced by them, after they have read
# their arguments:
#
#   source under_wine.sh "$0" "$@"     # the run's own network, its folder, wine's environment
#   private_display 1024x768x24        # an X server only this run can reach
#   fresh_wine_prefix                  # a new Windows user, whose crashes leave a backtrace
#
# and then fail "...", wait_for <seconds> "<what>" <command...>, poll_until <seconds> <command...>
# and settle_screen <seconds>. The script names what is its own:
#   watched     "variable:what_it_is" entries naming the processes that must not end while it waits
#               (e.g. "backend_pid:the_demo_backend"), killed at the end with wine's server and X's
#   fail_logs   files (globs) whose last lines a failure shows
#   on_fail     a function a failure runs first (a screenshot), if the script defines one

# A network of its own (and its X server with it): nothing else on the machine reaches this run's
# backend, nor it theirs, and the demo's fixed port is free whatever else runs.
if [ -z "${TALVORIX_WINDOWS_TEST_OWN_NETWORK:-}" ] && unshare --user --map-root-user --net true 2>/dev/null; then
  export TALVORIX_WINDOWS_TEST_OWN_NETWORK=1
  script=$1
  shift
  exec unshare --user --map-root-user --net bash -c 'ip link set lo up && exec bash "$0" "$@"' "$script" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvorix-$(basename "$1" .sh).XXXXXX")
# wine's server keeps its socket folder in TMPDIR: inside the run's folder, it goes with it.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
watched=${watched:-}
fail_logs=${fail_logs:-}
xvfb_pid=""

# The value of a "name:what" entry's variable.
watched_pid() { local name=${1%%:*}; echo "${!name:-}"; }

stop() {
  local entry pid
  for entry in $watched; do
    pid=$(watched_pid "$entry")
    [ -n "$pid" ] || continue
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
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  local log
  for log in $fail_logs "$work"/crash.txt; do
    [ -s "$log" ] && { echo "--- ${log##*/} (last lines)" >&2; tail -n 60 "$log" >&2; }
  done
  exit 1
}

# Deadlines are what a quiet machine needs, times a margin for a busy one; a wait that succeeds
# ends at once. The scripts wait on what they need to see (a log line, a file, the screen), never
# for a fixed time: the conditions are looked at every twentieth of a second.
wait_scale=${TALVORIX_WAIT_SCALE:-3}
wait_for() {
  local seconds=$(($1 * wait_scale)) what=$2 entry pid
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    for entry in $watched; do
      pid=$(watched_pid "$entry")
      [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || { entry=${entry#*:}; fail "${entry//_/ } ended while waiting for $what"; }
    done
    [ $SECONDS -lt $deadline ] || fail "no $what within ${seconds}s"
    sleep 0.05
  done
}

# As wait_for, for a condition the script may go on without: false when the time is up.
poll_until() {
  local deadline=$((SECONDS + $1 * wait_scale))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# The screen as painted: this look at it differs from the one before by no more than a blinking
# caret (a line of some 40 pixels). Each call takes a new look; the first never holds, so that two
# looks in a row are compared.
screen_settled() {
  local changed=1000000
  import -window root -define png:exclude-chunk=date,time "$work/look-new.png" 2>/dev/null || return 1
  if [ -f "$work/look-old.png" ]; then
    # (compare writes large counts as 1.2e+06.)
    changed=$(compare -metric AE "$work/look-old.png" "$work/look-new.png" null: 2>&1 >/dev/null |
      awk '{ printf "%d", $1 }' || echo 1000000)
  fi
  mv "$work/look-new.png" "$work/look-old.png"
  [ "${changed:-1000000}" -le 100 ]
}
# Waits up to <seconds> for the screen to settle (a moving picture never does); false if it did not.
settle_screen() { rm -f "$work/look-old.png"; poll_until "$1" screen_settled; }

# An X display private to this run (the toolkit's Windows platform plug-in needs one).
private_display() {
  export XAUTHORITY="$work/xauthority"
  (umask 077 && : >"$XAUTHORITY")
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 "$1" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_reported() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
  wait_for 10 "X display" display_reported
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
}

# A fresh Windows user: a new wine prefix (half a minute or more on a busy machine). A crash writes
# its backtrace into crash.txt (wine's debugger, started by the system's just-in-time debugger
# entry) instead of opening the crash dialog and waiting for a click nobody gives.
fresh_wine_prefix() {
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
}
