#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test (the real-window tests under
# Xvfb), then the layout and static checks (scripts/lint.sh), and as root
# the package's round trip (scripts/check-package.sh: built, installed,
# checked, removed), after the tests so none of them finds the installed
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_TESTS=ON -DKV_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Third-party leaks only; a test that needs more sets its own LSAN_OPTIONS.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
# The layout check (fails on any difference) and the static checks.
scripts/lint.sh build-test || status=1
if [ "$(id -u)" -eq 0 ]; then
  scripts/check-package.sh || status=1
else
  echo "test.sh: not root, the package is not installed and checked (scripts/check-package.sh)" >&2
fi
exit "$status"
