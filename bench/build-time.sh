#!/usr/bin/env bash
# Clean build of everything (the tool, the tests, the benchmarks) in a temporary build folder with ccache
# off, three jobs at a time, and reports the CPU time it took (user + system of every compiler and linker),
# which unlike the wall time does not depend on what else the machine is doing, per 1,000 lines of source and
# tests, against the goal of bench/Goals.hpp; ends with exit code 1 when the build misses it.
# Usage: bench/build-time.sh [jobs]   (run by `make bench`)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-3}"
goal_per_thousand_lines=$(sed -n 's/^ *{"bench\/build-time.sh", "[^"]*", Bound::atMost, \([0-9.]*\),.*/\1/p' "$source_dir/bench/Goals.hpp")
if [ -z "$goal_per_thousand_lines" ]; then
  echo "build-time: bench/Goals.hpp has no goal for bench/build-time.sh" >&2
  exit 1
fi
build_dir="$(mktemp -d "${TMPDIR:-/tmp}/brindlewick-build-time.XXXXXX")"
trap 'rm -rf "$build_dir"' EXIT

export CCACHE_DISABLE=1
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-$(command -v clang++-19 || command -v clang++)}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLEWICK_BUILD_TESTS=ON -DBRINDLEWICK_BUILD_BENCH=ON >/dev/null
# bash's own `time` reports cmake together with everything it waited for (ninja, and the compilers ninja
# waited for), the same on macOS and Linux.
TIMEFORMAT='%U %S'
start=$(date +%s)
if ! { time cmake --build "$build_dir" -j "$jobs" >"$build_dir/build.log" 2>&1; } 2>"$build_dir/cpu-time"; then
  tail -n 30 "$build_dir/build.log" >&2
  echo "clean build failed" >&2
  exit 1
fi
end=$(date +%s)
read -r user_seconds sys_seconds < "$build_dir/cpu-time"

lines=$(cd "$source_dir" && cat $(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' 2>/dev/null) | wc -l)
awk -v user="$user_seconds" -v sys="$sys_seconds" -v wall=$((end - start)) -v lines="$lines" -v jobs="$jobs" \
    -v goal="$goal_per_thousand_lines" 'BEGIN {
  cpu = user + sys
  per_thousand = cpu / (lines / 1000)
  printf "clean build, ccache off, -j%d: %.1f CPU-minutes (user %.0f s + system %.0f s), %d s wall\n", jobs, cpu / 60, user, sys, wall
  printf "lines of source and tests: %d; CPU-seconds per 1,000 lines: %.1f\n", lines, per_thousand
  printf "goal <= %s CPU-seconds per 1,000 lines  %s\n", goal, per_thousand <= goal ? "met" : "NOT MET"
  exit per_thousand <= goal ? 0 : 1
}'
