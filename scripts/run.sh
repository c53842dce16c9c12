#!/usr/bin/env bash
# Fresh machine to a running client: installs what is missing, builds the client (and, for the
# demo, the demo backend) and starts it. Tests and benchmarks are not built here: scripts/test.sh
# and bench/run.sh build what they need.
# Without a configured backend URL the client is built for the local demo backend, which this
# script starts first (TLS on 127.0.0.1 with a certificate made here) and stops afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
# TALVORIX_JOBS caps the build's parallel jobs (all cores by default) on a small or shared machine.
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }
bash "$here/scripts/setup.sh"

echo "== configuring $build"
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
url=$(sed -n 's/^TALVORIX_BACKEND_URL:STRING=//p' "$build/CMakeCache.txt")
targets=(talvorix)
[ -z "$url" ] && targets+=(talvorix-localbackend)
echo "== building ${targets[*]} with $jobs jobs (a first build with an empty compiler cache takes 10 to 40 minutes; ninja shows each step)"
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

bundle="$build/bundle"
if [ -n "$url" ]; then
  echo "== starting the client against $url"
  exec "$bundle/talvorix"
fi

port=$(sed -n 's/^TALVORIX_DEMO_PORT:STRING=//p' "$build/CMakeCache.txt")
port=${port:-54321}
log="$build/demo-backend.log"
# The certificate is made once, here, on the first run; later runs reuse it.
bash "$here/scripts/demo-tls.sh" "$bundle/data/demo"
# The demo's rows: the base seed, then one file per area of the client in seed.d/ (name order).
# The demo's protected video: its segments are made here once, with GStreamer.
bash "$here/scripts/demo-media.sh" "$build/demo-media"
"$bundle/talvorix-localbackend" --demo --seed "$here/localbackend/demo/seed.json" --seed "$here/localbackend/demo/seed.d" --port "$port" \
  --key talvorix-demo-publishable-key --cert "$bundle/data/demo/cert.pem" --private-key "$bundle/data/demo/key.pem" \
  --media "$build/demo-media/kyr" --state "$build/demo-state" > "$log" 2>&1 &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q 'listening on' "$log" 2>/dev/null && break
  kill -0 $backend 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
cat <<INFO
== demo backend on https://127.0.0.1:$port (its log: $log)
   demo accounts (e-mail / password):
     administrator            admin@talvorix.demo      demo-admin-2026
     administrator assistant  assistant@talvorix.demo  demo-assistant-2026
     assistant, courses only  courses@talvorix.demo    demo-assistant-2026
     teacher                  teacher@talvorix.demo    demo-teacher-2026
     teacher, expired         expired-teacher@talvorix.demo  demo-expired-2026
     student                  student@talvorix.demo    demo-student-2026
     parent                   parent@talvorix.demo     demo-parent-2026
== starting the client; closing its window stops the demo backend too
INFO
"$bundle/talvorix"
