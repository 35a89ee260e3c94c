#!/usr/bin/env bash
# The edit loop: after one source file of an adapter changes, how much CPU time it takes to rebuild the tool
# and every test program. Uses a build tree of its own (kept between runs, so only the first run builds it
# whole) with ccache off, brings it up to date untimed, touches the file and times the rebuild: user + system
# of every compiler and linker, which unlike the wall time does not depend on what else the machine is doing.
# The goal is bench/Goals.hpp's; the script ends with exit code 1 when the rebuild misses it.
# Usage: bench/edit-loop.sh [jobs] [file]   (run by `make bench`)
#   BUILD_DIR (default: build-edit-loop beside the sources) chooses the tree.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-3}"
file="${2:-src/core/adapters/managers/NpmAdapter.cpp}"
build_dir="${BUILD_DIR:-$source_dir/build-edit-loop}"
goal_seconds=$(sed -n 's/^ *{"bench\/edit-loop.sh", "[^"]*", Bound::atMost, \([0-9.]*\),.*/\1/p' "$source_dir/bench/Goals.hpp")
if [ -z "$goal_seconds" ]; then
  echo "edit-loop: bench/Goals.hpp has no goal for bench/edit-loop.sh" >&2
  exit 1
fi

if [ ! -f "$source_dir/$file" ]; then
  echo "edit-loop: no such source file: $file" >&2
  exit 1
fi

export CCACHE_DISABLE=1
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-$(command -v clang++-19 || command -v clang++)}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLEWICK_BUILD_TESTS=ON -DBRINDLEWICK_BUILD_BENCH=OFF >/dev/null
echo "edit-loop: bringing $build_dir up to date (not timed) …"
cmake --build "$build_dir" -j "$jobs" >/dev/null

touch "$source_dir/$file"
cpu_file="$(mktemp "${TMPDIR:-/tmp}/brindlewick-edit-loop.XXXXXX")"
log_file="$(mktemp "${TMPDIR:-/tmp}/brindlewick-edit-loop-log.XXXXXX")"
trap 'rm -f "$cpu_file" "$log_file"' EXIT
# bash's own `time` reports cmake together with everything it waited for (ninja, the compilers and the
# linkers), and the wall time, the same on macOS and Linux.
TIMEFORMAT='%R %U %S'
{ time cmake --build "$build_dir" -j "$jobs" >"$log_file" 2>&3; } 3>&2 2>"$cpu_file"
read -r wall_seconds user_seconds sys_seconds < "$cpu_file"
steps=$(grep -c '^\[' "$log_file" || true)

awk -v user="$user_seconds" -v sys="$sys_seconds" -v wall="$wall_seconds" -v jobs="$jobs" \
    -v file="$file" -v steps="$steps" -v goal="$goal_seconds" 'BEGIN {
  cpu = user + sys
  printf "edit loop, touched %s, ccache off, -j%d: %d build steps, %.1f CPU-seconds (user %.1f s + system %.1f s), %.1f s wall\n", file, jobs, steps, cpu, user, sys, wall
  printf "goal <= %s CPU-seconds  %s\n", goal, cpu <= goal ? "met" : "NOT MET"
  exit cpu <= goal ? 0 : 1
}'
