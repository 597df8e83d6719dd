#!/bin/sh
# check_refused_include.sh CXX HEADER -I... : with a target's include path,
# HEADER is not found: the build refuses that module's reach.
set -u
cxx=$1 header=$2
shift 2
src=$(mktemp --suffix=.cpp)
trap 'rm -f "$src" "$src.log"' EXIT
printf '#include "%s"\n' "$header" > "$src"
if "$cxx" -std=c++20 -fsyntax-only "$@" "$src" > "$src.log" 2>&1; then
  echo "$header is reachable: the include path lets the target use a module it does not depend on"; exit 1
fi
if ! grep -q "No such file" "$src.log"; then
  echo "$header fails to compile, but not for being out of reach:"; cat "$src.log"; exit 1
fi
echo "$header: out of reach"
