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
)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Some nodejs builds bring npm with them; Debian's own nodejs needs the separate package.
if ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi

# The UI font family ships as TTF files inside an npm package.
if [ ! -f "$here/third_party/node_modules/@expo-google-fonts/cairo/400Regular/Cairo_400Regular.ttf" ]; then
  mkdir -p "$here/third_party"
  (cd "$here/third_party" && npm install --no-audit --no-fund --silent)
fi
