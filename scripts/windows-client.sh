#!/usr/bin/env bash
# Builds the Windows client: a folder to copy to a Windows machine (build-windows/bundle/) and a
# zip of it (build-windows/talvorix-windows.zip). The Windows toolchain is built first when this
# machine does not have it yet (scripts/windows-toolchain.sh; once per machine).
#
#   bash scripts/windows-client.sh [cmake options...]
#
# Options go to CMake as for the Linux build (-DTALVORIX_BACKEND_URL=..., -DTALVORIX_DEMO_PORT=...).
# Without a backend URL the client is built for the local demo backend, which runs on Linux
# (scripts/run.sh); the bundle then carries the demo backend's certificate (never its key).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TALVORIX_WINDOWS_BUILD_DIR:-$here/build-windows}"
jobs="${TALVORIX_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "TALVORIX_JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2; }

prefix=$(TALVORIX_WINDOWS_JOBS="$jobs" bash "$here/scripts/windows-toolchain.sh" | tail -n 1)
[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "no Windows toolchain at '$prefix'" >&2; exit 1; }

# pkg-config finds the toolchain's libraries only, never the Linux ones.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""
# A build folder configured against another toolchain (one rebuilt since) keeps that one's package
# folders in its cache: it is configured afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$prefix/" "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
# A demo build's folder carries the demo backend's certificate, the one the Linux build keeps (so
# that both clients trust the one the demo backend serves); the build puts it there.
cmake "${fresh[@]}" -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-windows.cmake" \
  -DTALVORIX_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTALVORIX_DEMO_TLS_DIR="${TALVORIX_BUILD_DIR:-$here/build}/bundle/data/demo" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"
cmake --build "$build" --target windows_zip
echo "Windows client: $build/bundle/talvorix.exe (zip: $build/talvorix-windows.zip)"
