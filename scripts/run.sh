#!/usr/bin/env bash
# Installs what is needed, builds the program, installs it under build/install
# (the help file beside the executable, the wallpapers, the desktop entry) and
# runs it: with no argument it installs its own sample picture as the
# wallpaper. Without a display it runs headless and says where the virtual
# desktop picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target korvalen korvalen-img
cmake --install build --prefix "$PWD/build/install" >/dev/null
image="${1:-resources/wallpapers/KORVALEN.BMP}"
shift || true
exec build/install/bin/korvalen "$@" "$image"
