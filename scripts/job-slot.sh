#!/usr/bin/env bash
# Runs a compiler or linker command in one of the build's job slots, so that the builds one build
# starts (the Linux build and, inside it, the Windows cross builds) share one pool of jobs instead
# of each running as many as there are cores. The builds' compile and link rules start their
# commands through this script (CMakeLists.txt, tests/windows/CMakeLists.txt).
#
# TALVORIX_JOB_SLOTS is "<folder>:<count>" (scripts/build.sh sets it for the builds it runs); without
# it the command runs at once, as it would without this script.
slots=${TALVORIX_JOB_SLOTS:-}
[ -n "$slots" ] || exec "$@"
dir=${slots%:*}
count=${slots##*:}
[[ "$count" =~ ^[1-9][0-9]*$ ]] || { echo "job-slot.sh: TALVORIX_JOB_SLOTS must be <folder>:<count>, not '$slots'" >&2; exit 2; }
mkdir -p "$dir"

# A slot is a lock on its file, held by the open file that the command inherits: the slot is free
# again when the command and everything it started have ended, however they end.
take() {
  exec {fd}>>"$dir/slot-$1" || return 1
  flock "${@:2}" "$fd" && return 0
  exec {fd}>&-
  return 1
}
first=$(($$ % count))
while :; do
  for ((n = 0; n < count; n++)); do
    take $(((first + n) % count)) -n && exec "${@:?job-slot.sh: no command}"
  done
  # Every slot is taken: wait on one for a moment (a lock is handed over as soon as it is freed),
  # then look at them all again, as another may have been freed first.
  take "$first" -w 0.2 && exec "$@"
  first=$(((first + 1) % count))
done
