#!/usr/bin/env bash
# Fresh machine to a running client: installs what is missing, builds, and starts the client.
# Without a configured backend URL the client is built for the local demo backend, which this
# script starts first (TLS on 127.0.0.1 with a certificate made here) and stops afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$@"

bundle="$build/bundle"
url=$(sed -n 's/^TALVORIX_BACKEND_URL:STRING=//p' "$build/CMakeCache.txt")
if [ -n "$url" ]; then
  exec "$bundle/talvorix"
fi

port=$(sed -n 's/^TALVORIX_DEMO_PORT:STRING=//p' "$build/CMakeCache.txt")
bash "$here/scripts/demo-tls.sh" "$bundle/data/demo"
# The demo's rows: the base seed, then one file per area of the client in seed.d/ (name order).
"$bundle/talvorix-localbackend" --demo --seed "$here/localbackend/demo/seed.json" --seed "$here/localbackend/demo/seed.d" --port "${port:-54321}" \
  --key talvorix-demo-publishable-key --cert "$bundle/data/demo/cert.pem" --private-key "$bundle/data/demo/key.pem" \
  > "$build/demo-backend.log" 2>&1 &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q 'listening on' "$build/demo-backend.log" 2>/dev/null && break
  kill -0 $backend 2>/dev/null || { cat "$build/demo-backend.log" >&2; exit 1; }
  sleep 0.1
done
"$bundle/talvorix"
