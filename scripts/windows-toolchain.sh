#!/usr/bin/env bash
# Builds the Windows toolchain of the client: Qt 6.4.2 (qtbase, shadertools, websockets,
# multimedia), QtKeychain, QCoro, libxlsxwriter and qrencode, cross-compiled with MinGW-w64
# (posix threads) from the source archives of the shared windows-sources folder, plus the
# nlohmann/json headers. Built once per machine and reused:
#
#   bash scripts/windows-toolchain.sh            # builds what is missing, prints the prefix last
#
# The result lives in a cache folder outside the clone (TALVORIX_WINDOWS_CACHE, by default
# ~/.cache/talvorix/windows-toolchain). Each library is one step whose folder is named by a hash
# of what went into it: the step's own recipe in this script, its source archive, the compilers,
# the toolchain file and the step before it. A step whose folder is complete is not built again,
# so a build that stops half way resumes at the library it stopped in, and a change to one
# recipe rebuilds that library and the ones after it only. A step's prefix holds hard links to the
# files of the one before, plus its own: the cache holds the toolchain about once, not once a step.
#
# Qt is built with what the client, its tests and the libraries above use (the modules, plug-ins
# and features the Windows build links and ships): what nothing uses is switched off, as it costs
# compiling time on every machine that builds the toolchain.
#
# Environment:
#   TALVORIX_WINDOWS_SOURCES  folder of the source archives and their SHA256SUMS
#                             (default: ../shared/windows-sources beside the clone, or one above)
#   TALVORIX_WINDOWS_CACHE    cache folder (see above)
#   TALVORIX_WINDOWS_SHARED_CACHE  folder of finished steps built elsewhere by this script
#                             (default: ../shared/windows-toolchain-cache beside the clone): a
#                             missing step found there under its key, the archive's sum checked,
#                             is taken instead of built; TALVORIX_COLD_TOOLCHAIN=1 ignores it
#   TALVORIX_WINDOWS_JOBS     parallel compiler runs (default: the processors there are)
#   TALVORIX_WINDOWS_QUIET=1  prints the prefix only (for scripts that need it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
script="$here/scripts/windows-toolchain.sh"
toolchain_file="$here/cmake/toolchain-windows.cmake"

cache=${TALVORIX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvorix/windows-toolchain}
jobs=${TALVORIX_WINDOWS_JOBS:-$(nproc)}
quiet=${TALVORIX_WINDOWS_QUIET:-0}
triple=x86_64-w64-mingw32
started=$(date +%s)

say() { [ "$quiet" = 1 ] && echo "$*" >&2 || echo "$*"; }
die() { echo "windows-toolchain: $*" >&2; exit 1; }

# The archives this script is made for. The copy of the sums here is what the archives are
# checked against, so that a fallback download is held to the same sums as the shared folder.
expected_sums='
b379eb35fdd9c653ebe72485b9c992f612c7ea66f732784457997d6e782f619b  libxlsxwriter_1.1.4.orig.tar.gz
102e35f40aa15b31c62732551347c816e5719cfc7b19add015c04b4b07987727  qcoro-0.8.0.tar.xz
e455d9732f8041cf5b9c388e345a641fd15707860f928e94507b1961256a6923  qrencode_4.1.1.orig.tar.bz2
4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e  qt6-base_6.4.2+dfsg.orig.tar.xz
7f2b70deeada911c8e660e2801286657f297a5d1d543d1f6bfa856f28972c776  qt6-multimedia_6.4.2.orig.tar.xz
fa65bff84d4e9c2cb4cbf6fb098207e0e23d863dbe675eb277034a29c226a217  qt6-shadertools_6.4.2.orig.tar.xz
531ddee56494f29e65553bca7fc0417bc5da8c4a2227b99b4e80a5796d5ec76b  qtkeychain-0.13.2.tar.xz
0b1da75d74c33df7d7360bae4434b5df27d67660147fb41adbff750f2a7af322  qtwebsockets-6.4.2.tar.xz
2b1b19887fa925888c0cd5bb688ac071d59556ba3e72f73d6fb8aefd61c43883  sqlite-amalgamation-3.40.1.tar.xz
'
# Debian source package of an archive, for the fallback when the shared folder lacks it.
declare -A source_package=(
  [qt6-base_6.4.2+dfsg.orig.tar.xz]=qt6-base
  [qt6-multimedia_6.4.2.orig.tar.xz]=qt6-multimedia
  [qt6-shadertools_6.4.2.orig.tar.xz]=qt6-shadertools
  [libxlsxwriter_1.1.4.orig.tar.gz]=libxlsxwriter
  [qrencode_4.1.1.orig.tar.bz2]=qrencode
)

# --- sources ---------------------------------------------------------------------------------
sources=${TALVORIX_WINDOWS_SOURCES:-}
if [ -z "$sources" ]; then
  for d in "$here/../shared/windows-sources" "$here/../../shared/windows-sources"; do
    [ -f "$d/SHA256SUMS" ] && { sources=$(cd "$d" && pwd); break; }
  done
fi
downloads="$cache/downloads"

expected_sum() { awk -v f="$1" '$2 == f { print $1 }' <<<"$expected_sums"; }

# Prints the path of a checked archive: from the shared folder, else from an earlier fallback
# download, else by `apt-get source` where the machine has a deb-src entry for it.
archive() {
  local name=$1 want got path
  want=$(expected_sum "$name")
  [ -n "$want" ] || die "no checksum is known for $name"
  for path in ${sources:+"$sources/$name"} "$downloads/$name"; do
    [ -f "$path" ] || continue
    got=$(sha256sum "$path" | cut -d' ' -f1)
    [ "$got" = "$want" ] && { echo "$path"; return; }
    echo "windows-toolchain: $path does not match its checksum; not used" >&2
  done
  local pkg=${source_package[$name]:-}
  [ -n "$pkg" ] || die "$name is missing (set TALVORIX_WINDOWS_SOURCES to the folder of the source archives)"
  echo "windows-toolchain: $name is not in the sources folder; trying apt-get source $pkg" >&2
  mkdir -p "$downloads/apt" && (cd "$downloads/apt" && apt-get source --download-only "$pkg" >&2) ||
    die "$name is missing and apt-get source $pkg failed (set TALVORIX_WINDOWS_SOURCES)"
  [ -f "$downloads/apt/$name" ] || die "apt-get source $pkg brought no $name"
  got=$(sha256sum "$downloads/apt/$name" | cut -d' ' -f1)
  [ "$got" = "$want" ] || die "$name from apt-get source does not match its checksum"
  mv "$downloads/apt/$name" "$downloads/$name"
  echo "$downloads/$name"
}

# --- what every step depends on ----------------------------------------------------------------
for tool in $triple-gcc-posix $triple-g++-posix $triple-windres cmake ninja tar xz git; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
[ -d /usr/lib/x86_64-linux-gnu/cmake/Qt6 ] || die "the host Qt 6 is missing (scripts/setup.sh installs it)"
base_key=$( { echo "toolchain file copied into the cache"; cat "$toolchain_file"; $triple-g++-posix --version | head -1; cmake --version | head -1;
  dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null; } | sha256sum | cut -c1-16)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# CPU-minutes each step took on this kind of machine, for the estimate.
declare -A cpu_minutes=([qtbase]=50 [shadertools]=5 [websockets]=1 [multimedia]=7 [qtkeychain]=1
  [qcoro]=2 [libxlsxwriter]=1 [qrencode]=1 [json]=0)
steps=(qtbase shadertools websockets multimedia qtkeychain qcoro libxlsxwriter qrencode json)

# Unpacks an archive into a fresh folder and prints the one folder inside it.
unpack() {
  local archive_path=$1 into=$2
  rm -rf "$into" && mkdir -p "$into"
  tar -xf "$archive_path" -C "$into"
  local inner=("$into"/*)
  [ ${#inner[@]} = 1 ] && [ -d "${inner[0]}" ] || die "unexpected layout of $archive_path"
  echo "${inner[0]}"
}

# Runs a build command, keeping its whole output in the step's log and showing how far it is
# (ninja's [done/total]) every tenth.
run_logged() {
  local log=$1; shift
  echo "+ $*" >>"$log"
  local status=0
  "$@" 2>&1 | tee -a "$log" | awk -v quiet="$quiet" '
      match($0, /^\[([0-9]+)\/([0-9]+)\]/) {
        split(substr($0, 2, RLENGTH - 2), a, "/")
        p = int(100 * a[1] / a[2] / 10) * 10
        if (p > shown) { shown = p; line = sprintf("    %3d%% (%d of %d steps)", p, a[1], a[2])
          if (quiet == 1) print line > "/dev/stderr"; else print line; fflush() } }' ||
    status=${PIPESTATUS[0]}
  if [ "$status" != 0 ]; then
    echo "windows-toolchain: failed; the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

cmake_cross() {  # a library's own CMake project, configured for the cross prefix
  local src=$1 build=$2 log=$3; shift 3
  run_logged "$log" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DTALVORIX_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" "$@"
  run_logged "$log" cmake --build "$build" --parallel "$jobs"
  # Staged, then moved in beside the files of the steps before, which are shared with their own
  # folders: an install writing over one of them in place would change that step's folder too.
  run_logged "$log" env DESTDIR="$work/stage" cmake --install "$build"
  cp -a --remove-destination "$work/stage$prefix/." "$prefix/"
}

qt_module() {  # a Qt module, configured by the cross Qt's own qt-cmake
  local src=$1 build=$2 log=$3; shift 3
  run_logged "$log" "$prefix/bin/qt-cmake" -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DTALVORIX_WINDOWS_PREFIX="$prefix" "${launcher[@]}" "$@"
  run_logged "$log" cmake --build "$build" --parallel "$jobs"
  # Staged as in cmake_cross, for the same reason.
  run_logged "$log" env DESTDIR="$work/stage" cmake --install "$build"
  cp -a --remove-destination "$work/stage$prefix/." "$prefix/"
}

# --- the steps: each builds into $prefix from its sources in $work, logging to $log ------------
step_qtbase() {
  local src
  src=$(unpack "$(archive qt6-base_6.4.2+dfsg.orig.tar.xz)" "$work/src")
  # Debian's source removes Qt's bundled SQLite; its own amalgamation goes where Qt looks for it.
  mkdir -p "$src/src/3rdparty/sqlite"
  tar -xf "$(archive sqlite-amalgamation-3.40.1.tar.xz)" -C "$src/src/3rdparty/sqlite" \
    --strip-components=1 --wildcards '*/sqlite3.c' '*/sqlite3.h' '*/sqlite3ext.h'
  # Our mends of Qt for MinGW (each patch says why).
  local patch
  for patch in "$here"/scripts/windows-patches/qtbase-*.patch; do
    (cd "$src" && git apply -p1 "$patch") || die "$patch does not apply to qtbase"
  done
  mkdir -p "$work/build"
  # What neither the client nor a library above uses is off (the Windows build's imports and the
  # plug-ins it ships say what is used): freetype (the client draws text with Windows' own font
  # engine), Xml, the touch plug-in, and widgets, text writers and network parts no code names.
  # The Windows Vista style, which the client ships, compiles the input dialog and the command
  # link button in, and the Windows media plug-in runs Concurrent's tasks: those stay.
  (cd "$work/build" && run_logged "$log" "$src/configure" -prefix "$prefix" \
    -xplatform win32-g++ -qt-host-path /usr -release -shared \
    -schannel -no-openssl -no-opengl -no-dbus -no-icu -no-glib \
    -qt-zlib -qt-libpng -qt-libjpeg -no-freetype -qt-harfbuzz -qt-pcre \
    -sql-sqlite -qt-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase -no-sql-oci -no-sql-db2 \
    -no-feature-tabletevent -no-feature-direct2d1_1 -no-feature-vulkan \
    -no-feature-xml -no-feature-tuiotouch \
    -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter \
    -no-feature-syntaxhighlighter -no-feature-movie -no-feature-undocommand -no-feature-undostack \
    -no-feature-undogroup -no-feature-undoview -no-feature-systemtrayicon -no-feature-sessionmanager \
    -no-feature-mdiarea -no-feature-splashscreen -no-feature-fontcombobox -no-feature-fontdialog \
    -no-feature-colordialog -no-feature-wizard -no-feature-keysequenceedit -no-feature-dial \
    -no-feature-lcdnumber -no-feature-columnview -no-feature-toolbox -no-feature-errormessage \
    -no-feature-dnslookup -no-feature-networkdiskcache \
    -nomake tests -nomake examples \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DTALVORIX_WINDOWS_PREFIX="$prefix" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${launcher[@]}")
  run_logged "$log" cmake --build "$work/build" --parallel "$jobs"
  run_logged "$log" cmake --install "$work/build"
}

step_shadertools() {
  local src
  src=$(unpack "$(archive qt6-shadertools_6.4.2.orig.tar.xz)" "$work/src")
  qt_module "$src" "$work/build" "$log"
}

step_websockets() {
  local src
  src=$(unpack "$(archive qtwebsockets-6.4.2.tar.xz)" "$work/src")
  qt_module "$src" "$work/build" "$log" -DFEATURE_websockets_qml=OFF
}

step_multimedia() {
  local src lib mingw=/usr/$triple
  src=$(unpack "$(archive qt6-multimedia_6.4.2.orig.tar.xz)" "$work/src")
  # The bundled spatial audio engine (a third of the module's compiling) serves spatial audio
  # only, which is off: it is left out with it.
  sed -i 's/^add_subdirectory(resonance-audio)$/if(QT_FEATURE_spatialaudio)\n    add_subdirectory(resonance-audio)\nendif()/' "$src/src/CMakeLists.txt"
  grep -q '^    add_subdirectory(resonance-audio)$' "$src/src/CMakeLists.txt" || die "the spatial audio engine of qtmultimedia is not where this script looks for it"
  # The sources and the library search name Windows headers and libraries in the case Windows
  # writes them (<Mferror.h>, "Mfidl.h", Mf, Mfplat, ...); MinGW ships them in lower case, and this
  # file system tells the two apart. A folder of links under the sources' names serves the headers.
  mkdir -p "$work/case"
  local h
  grep -rhoE '#include [<"][A-Za-z0-9_]+\.h[>"]' "$src/src" | sed 's/#include //' | tr -d '<>"' | sort -u |
    while read -r h; do
      local lower=${h,,}
      if [ "$h" != "$lower" ] && [ -f "$mingw/include/$lower" ] && [ ! -e "$mingw/include/$h" ]; then
        ln -sf "$mingw/include/$lower" "$work/case/$h"
      fi
    done
  # One source names a Qt header so.
  ln -sf "$prefix/include/QtCore/qurl.h" "$work/case/QUrl.h"
  local wmf=()
  for lib in Mf Mfplat Mfcore Mfuuid Propsys Mfreadwrite Strmiids Dmoguids Msdmo Amstrmid Wmcodecdspuuid Evr; do
    [ -f "$mingw/lib/lib${lib,,}.a" ] && wmf+=("-DWMF_${lib^^}_LIBRARY=$mingw/lib/lib${lib,,}.a")
  done
  qt_module "$src" "$work/build" "$log" -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF \
    -DFEATURE_wmf=ON -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF \
    -DCMAKE_CXX_FLAGS="-isystem $work/case" -DCMAKE_C_FLAGS="-isystem $work/case" "${wmf[@]}"
}

step_qtkeychain() {
  local src
  src=$(unpack "$(archive qtkeychain-0.13.2.tar.xz)" "$work/src")
  cmake_cross "$src" "$work/build" "$log" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_SHARED_LIBS=ON
}

step_qcoro() {
  local src
  src=$(unpack "$(archive qcoro-0.8.0.tar.xz)" "$work/src")
  cmake_cross "$src" "$work/build" "$log" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QUICK=OFF -DQCORO_WITH_QTDBUS=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=ON -DQCORO_WITH_QTNETWORK=ON -DQCORO_WITH_QTTEST=OFF
}

step_libxlsxwriter() {
  local src
  src=$(unpack "$(archive libxlsxwriter_1.1.4.orig.tar.gz)" "$work/src")
  # Static, with MinGW's static zlib inside, so that no zlib DLL has to travel with the client.
  cmake_cross "$src" "$work/build" "$log" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/$triple/include
  # Its pkg-config file says -lz, which the linker would take as zlib's DLL.
  sed -i "s|-lz\b|/usr/$triple/lib/libz.a|" "$prefix/lib/pkgconfig/xlsxwriter.pc"
}

step_qrencode() {
  local src
  src=$(unpack "$(archive qrencode_4.1.1.orig.tar.bz2)" "$work/src")
  cmake_cross "$src" "$work/build" "$log" -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
}

step_json() {
  # Header only: the Debian headers and their CMake package, copied (never /usr/include itself
  # on the include path, which would bring Linux headers into the Windows build).
  [ -d /usr/include/nlohmann ] || die "nlohmann-json3-dev is missing (scripts/setup.sh installs it)"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -a --remove-destination /usr/include/nlohmann "$prefix/include/"
  cp -a --remove-destination /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  echo "nlohmann/json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)" >>"$log"
}

# --- the shared cache ------------------------------------------------------------------------
# A folder of finished steps made by this script elsewhere (windows-toolchain.tar.xz, its
# SHA256SUMS and a README.txt saying where it was built). A missing step whose key matches a folder
# in it is taken from it; a step whose recipe differs is not there under its key and is built.
shared_cache=${TALVORIX_WINDOWS_SHARED_CACHE:-}
if [ -z "$shared_cache" ]; then
  for d in "$here/../shared/windows-toolchain-cache" "$here/../../shared/windows-toolchain-cache"; do
    [ -f "$d/SHA256SUMS" ] && { shared_cache=$(cd "$d" && pwd); break; }
  done
fi
# The cache folder the archive's prefixes were built in: its text files name it.
shared_built_at=${TALVORIX_WINDOWS_SHARED_BUILT_AT:-/root/.cache/talvorix/windows-toolchain}

take_shared_steps() {
  [ "${TALVORIX_COLD_TOOLCHAIN:-0}" = 1 ] && { say "Windows toolchain: TALVORIX_COLD_TOOLCHAIN=1, so nothing is taken from a shared cache."; return; }
  local missing=() s
  for s in "${steps[@]}"; do [ -f "${step_dir[$s]}/complete" ] || missing+=("$s"); done
  [ ${#missing[@]} -gt 0 ] || return 0
  local archive_path="$shared_cache/windows-toolchain.tar.xz"
  if [ -z "$shared_cache" ] || [ ! -f "$archive_path" ]; then
    say "Windows toolchain: no shared cache found; every missing step is built from the sources."
    return
  fi
  local want got
  want=$(awk '$2 == "windows-toolchain.tar.xz" { print $1 }' "$shared_cache/SHA256SUMS")
  got=$(sha256sum "$archive_path" | cut -d' ' -f1)
  if [ -z "$want" ] || [ "$want" != "$got" ]; then
    say "Windows toolchain: $archive_path does not match its SHA256SUMS; not used."
    return
  fi
  local unpacked="$cache/work/shared"
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  # Whole, so that the hard links between the steps' prefixes find their targets.
  tar -xJf "$archive_path" -C "$unpacked" || { rm -rf "$unpacked"; say "Windows toolchain: the shared cache could not be unpacked; not used."; return; }
  local taken=() built=() name from
  for s in "${missing[@]}"; do
    name=$(basename "${step_dir[$s]}")
    from="$unpacked/windows-toolchain/$name"
    if [ -f "$from/complete" ]; then
      rm -rf "${step_dir[$s]}"
      mv "$from" "${step_dir[$s]}"
      # The prefixes' text files name the folder they were built in.
      if [ "$shared_built_at" != "$cache" ]; then
        grep -rlIF --null "$shared_built_at" "${step_dir[$s]}" 2>/dev/null |
          xargs -0 -r sed -i "s|$shared_built_at|$cache|g"
      fi
      taken+=("$s")
    else
      built+=("$s")
    fi
  done
  rm -rf "$unpacked"
  [ ${#taken[@]} -gt 0 ] && say "Windows toolchain: taken from the shared cache ($archive_path, sum checked): ${taken[*]}."
  [ ${#built[@]} -gt 0 ] && say "Windows toolchain: not in the shared cache under their keys (their recipe or what comes before them differs), so built: ${built[*]}."
  return 0
}

# --- run -------------------------------------------------------------------------------------
# All of it in one function, which bash reads whole before it starts: the script may be edited
# (or checked out anew) while a long build runs.
main() {
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock -n 9 || { say "windows-toolchain: another build holds $cache/.lock; waiting"; flock 9; }

# The installed Qt remembers the toolchain file it was built with (its own qt-cmake loads it, and
# the later steps use that): a copy in the cache, so that the cache outlives the clone that made it.
cached_toolchain="$cache/toolchain-$base_key.cmake"
[ -f "$cached_toolchain" ] || cp "$toolchain_file" "$cached_toolchain"
toolchain_file=$cached_toolchain

# The steps' folders, each keyed by everything that went into it.
declare -A step_dir
prev=$base_key
for s in "${steps[@]}"; do
  sum=""
  case $s in
    qtbase) sum="$(expected_sum qt6-base_6.4.2+dfsg.orig.tar.xz)$(expected_sum sqlite-amalgamation-3.40.1.tar.xz)$(cat "$here"/scripts/windows-patches/qtbase-*.patch | sha256sum)";;
    shadertools) sum=$(expected_sum qt6-shadertools_6.4.2.orig.tar.xz);;
    websockets) sum=$(expected_sum qtwebsockets-6.4.2.tar.xz);;
    multimedia) sum=$(expected_sum qt6-multimedia_6.4.2.orig.tar.xz);;
    qtkeychain) sum=$(expected_sum qtkeychain-0.13.2.tar.xz);;
    qcoro) sum=$(expected_sum qcoro-0.8.0.tar.xz);;
    libxlsxwriter) sum=$(expected_sum libxlsxwriter_1.1.4.orig.tar.gz);;
    qrencode) sum=$(expected_sum qrencode_4.1.1.orig.tar.bz2);;
  esac
  # The step's recipe and the helpers it calls are part of its key; nothing else of this script.
  helpers=()
  for h in cmake_cross qt_module unpack; do
    declare -f "step_$s" | grep -qw "$h" && helpers+=("$h")
  done
  key=$( { echo "$prev"; echo "$sum"; declare -f "step_$s" "${helpers[@]}"; } | sha256sum | cut -c1-16)
  step_dir[$s]="$cache/$s-$key"
  prev=$key
done

take_shared_steps

remaining=0
for s in "${steps[@]}"; do
  [ -f "${step_dir[$s]}/complete" ] || remaining=$((remaining + cpu_minutes[$s]))
done
if [ "$remaining" -gt 0 ]; then
  say "Windows toolchain: building into $cache with $jobs jobs."
  say "About $remaining CPU-minutes of compiling remain: roughly $(( (remaining + jobs - 1) / jobs + 2 )) minutes on $jobs idle cores (longer on a busy machine)."
fi

previous_prefix=""
n=0
for s in "${steps[@]}"; do
  n=$((n + 1))
  dir=${step_dir[$s]}
  prefix="$dir/prefix"
  if [ -f "$dir/complete" ]; then
    previous_prefix=$prefix
    continue
  fi
  step_started=$(date +%s)
  say "[$n/${#steps[@]}] $s (about ${cpu_minutes[$s]} CPU-minutes; log: $dir/build.log)"
  rm -rf "$dir" && mkdir -p "$dir"
  # A step adds to the prefix of the one before it, which stays whole for reuse. Its files are
  # hard links to that one's, not copies (the whole toolchain once on disk, not once per step):
  # nothing writes into them in place (sed -i and the staged installs put new files in their stead).
  if [ -n "$previous_prefix" ]; then cp -al "$previous_prefix" "$prefix"; else mkdir -p "$prefix"; fi
  # Qt's installed text files (CMake, pkg-config, qt-cmake) name their prefix: the new prefix must
  # name its own. Binary files are left alone; the libraries find their prefix at run time.
  if [ -n "$previous_prefix" ]; then
    grep -rlIF --null "$previous_prefix" "$prefix" 2>/dev/null | xargs -0 -r sed -i "s|$previous_prefix|$prefix|g"
  fi
  work="$cache/work/$s"
  rm -rf "$work" && mkdir -p "$work"
  log="$dir/build.log"
  : >"$log"
  "step_$s"
  rm -rf "$work"
  touch "$dir/complete"
  remaining=$((remaining - cpu_minutes[$s]))
  say "    done in $(( ($(date +%s) - step_started + 30) / 60 )) min; about $remaining CPU-minutes remain"
  previous_prefix=$prefix
done
ln -sfn "$previous_prefix" "$cache/current"
[ "$remaining" = 0 ] && [ "$(( $(date +%s) - started ))" -gt 5 ] &&
  say "Windows toolchain ready after $(( ($(date +%s) - started + 30) / 60 )) min."
echo "$previous_prefix"
}
main "$@"
