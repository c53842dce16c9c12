#!/usr/bin/env bash
# Installs every Debian and npm package that building, testing and running the client need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

debs=(
  cmake ninja-build ccache g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-httpserver-dev qcoro-qt6-dev
  nlohmann-json3-dev libqt6sql6-sqlite qtkeychain-qt6-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  qt6-pdf-dev qt6-svg-dev libxlsxwriter-dev libqrencode-dev qt6-translations-l10n
  fonts-hosny-amiri fonts-noto-core fonts-noto-color-emoji
  openssl xvfb xauth xdotool imagemagick poppler-utils nodejs
  fonts-stix qt6-image-formats-plugins zbar-tools python3-openpyxl lld iproute2
  # The Windows host: its cross compiler, and wine to run it in the tests (64-bit only).
  g++-mingw-w64-x86-64-win32 wine wine64
  # The Windows client: Qt and the libraries it needs are cross-built by scripts/windows-toolchain.sh
  # with the posix-thread compilers (Qt 6 needs std::mutex); shadertools' host tools come from Debian.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  qt6-shader-baker qt6-shadertools-dev xz-utils zip
)

SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
apt_updated=0
# Installs the named Debian packages that are not installed yet; the package lists are updated
# once, before the first install.
apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$apt_updated" = 0 ]; then
    $SUDO apt-get update -q
    apt_updated=1
  fi
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
}

apt_install "${debs[@]}"
# Some nodejs builds bring npm with them; Debian's own nodejs needs the separate package.
command -v npm >/dev/null || apt_install npm

# npm packages of third_party/package.json: the UI font family (TTF files inside an npm package) and
# the hosted platform's public JavaScript clients (PostgREST, auth, storage, functions, realtime),
# which tests drive against the local backend.
# Installed again whenever a listed package is missing or at another version.
if ! (cd "$here/third_party" && node -e '
  const deps = require("./package.json").dependencies;
  for (const [name, version] of Object.entries(deps)) {
    let installed;
    try { installed = require("./node_modules/" + name + "/package.json").version; } catch (e) {}
    if (installed !== version) process.exit(1);
  }') 2>/dev/null; then
  (cd "$here/third_party" && npm install --no-audit --no-fund --silent)
fi
