#!/usr/bin/env bash
# How many compiles a header reaches: every object or precompiled header of a build tree whose recorded
# headers (ninja's own dependency records, `ninja -t deps`) include the header, or include a precompiled
# header that does. Touching the header rebuilds exactly these. The tree must have been built once, so that
# ninja holds the records; the figures are of that build, not of the sources as they stand.
# Usage: bench/header-reach.sh [build dir] header…   e.g. bench/header-reach.sh build src/models/ManagerKind.hpp
#   With -l before the build dir, the reached compiles are listed below each figure.
set -euo pipefail
list=0
if [ "${1:-}" = "-l" ]; then
  list=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: bench/header-reach.sh [-l] build-dir header…" >&2
  exit 64
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
shift
if [ ! -f "$build_dir/build.ninja" ]; then
  echo "header-reach: no ninja build tree at $build_dir" >&2
  exit 1
fi
deps_file="$(mktemp "${TMPDIR:-/tmp}/brindlewick-header-reach.XXXXXX")"
trap 'rm -f "$deps_file"' EXIT
(cd "$build_dir" && ninja -t deps) >"$deps_file"

for header in "$@"; do
  case "$header" in
    /*) wanted="$header" ;;
    *) wanted="$source_dir/$header" ;;
  esac
  if [ ! -f "$wanted" ]; then
    echo "header-reach: no such header: $header" >&2
    exit 1
  fi
  # Two passes over the records: the first finds the precompiled headers that hold the header (a use of one
  # shows in an object's records as its cmake_pch.hxx), the second the compiles that hold either.
  # ninja records a header inside the sources relative to the build tree (../src/…): each path is made
  # absolute and its "." and ".." steps resolved before it is compared.
  awk -v wanted="$wanted" -v list="$list" -v header="$header" -v base="$build_dir" '
    function absolute(path,    n, i, parts, out, k, result) {
      if (substr(path, 1, 1) != "/") path = base "/" path
      n = split(path, parts, "/")
      k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k > 0) k--; continue }
        out[++k] = parts[i]
      }
      result = ""
      for (i = 1; i <= k; i++) result = result "/" out[i]
      return result
    }
    FNR == 1 { pass++ }
    /^[^ ].*: #deps/ {
      target = $1
      sub(/:$/, "", target)
      if (pass == 1) compiles++
      next
    }
    {
      dep = absolute($1)
      if (pass == 1) {
        if (dep == wanted && target ~ /\.pch$/) {
          hxx = absolute(target)
          sub(/\.pch$/, "", hxx)
          pch[hxx] = 1
        }
        next
      }
      if (target in reached) next
      hit = (dep == wanted)
      if (!hit && dep in pch) hit = 1
      if (hit) {
        reached[target] = 1
        count++
      }
    }
    END {
      printf "%s: %d of %d compiles\n", header, count, compiles
      if (list) for (t in reached) print "  " t
    }
  ' "$deps_file" "$deps_file"
done
