#!/usr/bin/env bash
# Times the README's test command as CI would meet it on a two-core machine: a clean clone of the
# committed tree, an empty build folder, an empty compiler cache, and only two cores (taskset).
# Prints the wall time of the whole command, of the build and of the tests, and the build's total
# compiler time (the sum of the steps in .ninja_log).
# Usage: scripts/time-two-cores.sh [work-folder]   (default: a new folder under /tmp; removed after)
# TALVORIX_REV picks the commit to time (default: HEAD), TALVORIX_CORES the two cores (default: 0,1),
# so that two commits can be compared side by side on disjoint cores of an otherwise idle machine.
# TALVORIX_COLD_TOOLCHAIN=1 builds the Windows toolchain afresh into the work folder too, as on a
# machine that never had one (by default the cached toolchain is used, as on a developer's machine).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work="${1:-$(mktemp -d /tmp/talvorix-two-cores.XXXXXX)}"
keep="${1:+yes}"
cleanup() { [[ -n "$keep" ]] || rm -rf "$work"; }
trap cleanup EXIT

rev="${TALVORIX_REV:-HEAD}"
cores="${TALVORIX_CORES:-0,1}"
git clone -q "$here" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$here" rev-parse "$rev")"
# The npm packages come from the network or a local copy as setup.sh decides; reuse the installed
# ones so that the figure is the build and the tests, not the download.
if [[ -d "$here/third_party/node_modules" && ! -e "$work/src/third_party/node_modules" ]]; then
  cp -a "$here/third_party/node_modules" "$work/src/third_party/node_modules"
fi
# The clone sees the project's shared folder beside it, as a checkout does (the Windows sources).
if [[ -d "$here/../shared" && ! -e "$work/shared" ]]; then
  ln -s "$(cd "$here/../shared" && pwd)" "$work/shared"
fi
mkdir -p "$work/ccache"
export CCACHE_DIR="$work/ccache"
if [[ "${TALVORIX_COLD_TOOLCHAIN:-0}" == 1 ]]; then
  export TALVORIX_WINDOWS_CACHE="$work/windows-toolchain"
fi

log="$work/test-command.log"
start=$(date +%s)
status=0
taskset -c "$cores" bash -c 'cd "$1" && nproc && bash scripts/test.sh' _ "$work/src" >"$log" 2>&1 || status=$?
end=$(date +%s)

build="$work/src/build"
# A step with several outputs has a line for each: count it once.
ninja_sum=$(awk 'NR > 1 && !seen[$1 " " $2 " " $5]++ { sum += $2 - $1; n++ } END { printf "%.1f", sum / 60000 }' "$build/.ninja_log" 2>/dev/null || echo "?")
steps=$(awk 'NR > 1 && !seen[$1 " " $2 " " $5]++ { n++ } END { print n }' "$build/.ninja_log" 2>/dev/null || echo "?")
build_wall=$(awk 'NR > 1 && $2 > max { max = $2 } END { printf "%.1f", max / 60000 }' "$build/.ninja_log" 2>/dev/null || echo "?")
echo "commit: $(git -C "$work/src" log --oneline -1); cores: $cores ($(taskset -c "$cores" nproc))"
echo "README test command: $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s (exit $status)"
echo "build wall time: ${build_wall} min; total compiler time (.ninja_log): ${ninja_sum} min; steps: ${steps}"
grep -E "tests passed|tests failed|Total Test time" "$log" || true
[[ $status -eq 0 ]] || { echo "the test command failed; its output: $log"; keep=yes; }
exit $status
