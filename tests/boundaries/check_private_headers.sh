#!/bin/sh
# check_private_headers.sh CXX MODULE HEADER -I... : HEADER must compile inside
# MODULE (KV_MODULE_<MODULE> defined) and stop with its "private" error
# anywhere else.
set -u
cxx=$1 module=$2 header=$3
shift 3
src=$(mktemp --suffix=.cpp)
trap 'rm -f "$src" "$src.log"' EXIT
printf '#include "%s"\n' "$header" > "$src"
if ! "$cxx" -std=c++20 -fsyntax-only -DKV_MODULE_"$module" "$@" "$src" > "$src.log" 2>&1; then
  echo "$header does not compile inside its module:"; cat "$src.log"; exit 1
fi
if "$cxx" -std=c++20 -fsyntax-only "$@" "$src" > "$src.log" 2>&1; then
  echo "$header compiles outside its module"; exit 1
fi
if ! grep -q "is private to" "$src.log"; then
  echo "$header fails outside its module, but not for being private:"; cat "$src.log"; exit 1
fi
echo "$header: private to $module"
