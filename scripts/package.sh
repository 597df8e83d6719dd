#!/usr/bin/env bash
# Builds the Debian package from a clean build folder (build-package/) with
# Debian's hardening flags, and prints the package's path on its last line.
# Usage: scripts/package.sh   (the build's output goes to stderr)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=build-package
rm -rf "$build"
# Debian's compiler and linker flags (fortify, stack protector, relro, now).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build "$build" -j"${KV_JOBS:-$(nproc)}" >&2
(cd "$build" && cpack -G DEB) >&2
deb=$(find "$PWD/$build/package" -maxdepth 1 -name 'korvalen_*.deb' -print -quit)
[ -n "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "$deb"
