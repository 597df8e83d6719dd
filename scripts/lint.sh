#!/usr/bin/env bash
# The layout check (clang-format, failing on any difference) and the static
# checks (clang-tidy, .clang-tidy's list) over the program's own sources.
# Usage: scripts/lint.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/lint.sh BUILD_DIR}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
# Only translation units of our own folders; the tests are checked by running.
run-clang-tidy -quiet -p "$build" -j"$(nproc)" \
  -extra-arg=-Wno-unknown-warning-option \
  "^$PWD/(actions|app|imagelib|imaging|platform|print|settings|view)/" >"$build/clang-tidy.log" 2>&1 || {
  grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u >&2
  echo "clang-tidy found faults; the whole log is $build/clang-tidy.log" >&2
  exit 1
}
