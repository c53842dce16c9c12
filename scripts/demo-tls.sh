#!/usr/bin/env bash
# Makes the local demo backend's TLS certificate for 127.0.0.1 (once; kept in the bundle).
# The client trusts exactly this certificate in addition to the system's; nothing system-wide changes.
set -euo pipefail
dir="$1"
mkdir -p "$dir"
if [ ! -s "$dir/cert.pem" ] || [ ! -s "$dir/key.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 825 \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" >/dev/null 2>&1
  chmod 600 "$dir/key.pem"
fi
