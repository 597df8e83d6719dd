#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# from its seed corpus; findings go to $BUILD/findings/<target>/.
#   imagelib/fuzz/run.sh [SECONDS]   BUILD=/work/build-fuzz  SRC=<repo>  JOBS=8
#   TARGETS="fuzz_bmp fuzz_tga" limits the set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
SRC=${SRC:-$(cd "$here/../.." && pwd)}
BUILD=${BUILD:-/work/build-fuzz}
JOBS=${JOBS:-8}
all="fuzz_bmp fuzz_gif fuzz_tiff fuzz_pcx fuzz_tga fuzz_jpeg fuzz_wmf fuzz_wpg fuzz_pict fuzz_png fuzz_webp fuzz_heif fuzz_jxl fuzz_open"
TARGETS=${TARGETS:-$all}

cmake -S "$SRC" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_SANITIZE=ON -DKV_TESTS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"$JOBS" --target $TARGETS

export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for t in $TARGETS; do
  name=${t#fuzz_}
  work="$BUILD/corpus/$name"
  findings="$BUILD/findings/$name"
  mkdir -p "$work" "$findings"
  exe=$(find "$BUILD" -name "$t" -type f -perm -u+x | head -n 1)
  # New inputs go to the scratch corpus; the committed seeds stay as they
  # are. The whole-path target starts from every reader's seeds.
  if [ "$name" = open ]; then seeds=("$here"/corpus/*/); else seeds=("$here/corpus/$name"); fi
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" "${seeds[@]}" >"$BUILD/$t.log" 2>&1; then
    echo "$t: FAILED, see $BUILD/$t.log and $findings/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/$t.log" | grep -o '[0-9]*$' || true)
  echo "$t: ${seconds}s, ${runs:-?} runs"
done
exit $status
