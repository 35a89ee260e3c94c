#!/usr/bin/env bash
# How long CI takes: clones the committed state of this repository into a temporary folder and runs `.ci/run`
# there (CI=true), confined to the given processors with taskset, then prints the wall time of the whole run
# and of its parts (the build, the test run, the macOS compile beside it).
#   cold: with an empty ccache and user cache (Apple's headers, which install-deps
#         downloads once, are shared);
#   warm: with the user's ccache, as CI right after a session on the same machine.
# Not part of `make test`; Linux only (taskset). The figures go into docs/building.md.
#
#   bench/ci-time.sh [cold|warm] [processors, default 0,1]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-cold}"
processors="${2:-0,1}"
case "$mode" in cold|warm) ;; *) echo "usage: ci-time.sh [cold|warm] [processors]" >&2; exit 64 ;; esac
command -v taskset >/dev/null || { echo "ci-time: taskset (util-linux) is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/brindlewick-ci-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT
git clone --quiet "$source_dir" "$work/clone"
environment=(CI=true)
if [ "$mode" = cold ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}"
  mkdir -p "$work/cache/brindlewick-tools"
  for tools in "$cache"/brindlewick-tools/zig-*; do
    [ -d "$tools" ] && ln -s "$tools" "$work/cache/brindlewick-tools/"
  done
  environment+=(XDG_CACHE_HOME="$work/cache" CCACHE_DIR="$work/cache/ccache")
fi

log="$work/ci.log"
start=$(date +%s)
status=0
env "${environment[@]}" taskset -c "$processors" bash "$work/clone/.ci/run" >"$log" 2>&1 || status=$?
end=$(date +%s)
cp "$log" "${TMPDIR:-/tmp}/brindlewick-ci-time-$mode.log"

build="$work/clone/build"
# The build: from the first to the last step of ninja's log (milliseconds since ninja started).
build_seconds=$(awk 'NR > 1 { if ($2 > last) last = $2 } END { printf "%.0f", last / 1000 }' "$build/.ninja_log" 2>/dev/null || echo "?")
tests_seconds=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' "$log" | tail -n 1)
macos_seconds=$(sed -n 's/^check-macos: .* in \([0-9]*\) s.*$/\1/p' "$log" | tail -n 1)
processor_count=$(taskset -c "$processors" nproc)
printf 'ci-time: %s, %s processors (%s): %s with exit status %d, %d s in all (%.1f min); build %s s, tests %s s, macOS compile %s s beside them\n' \
  "$mode" "$processor_count" "$processors" "$( [ "$status" = 0 ] && echo passed || echo FAILED )" "$status" \
  "$((end - start))" "$(echo "$end $start" | awk '{print ($1 - $2) / 60}')" "$build_seconds" "${tests_seconds:-?}" "${macos_seconds:-?}"
echo "ci-time: the whole log is ${TMPDIR:-/tmp}/brindlewick-ci-time-$mode.log"
exit "$status"
