#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; then builds and checks the Debian package; then the worker-thread tests
# under ThreadSanitizer, and every fuzz target for a few seconds from its seed corpus; then the
# Windows build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVINDRASOLLEK_SANITIZE=ON -DVINDRASOLLEK_WERROR=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# The Debian package from the release build, unpacked and checked.
bash scripts/package.sh test
bash scripts/tsan.sh
bash scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
# The Windows DLLs from the same sources, and their tests under Wine.
bash scripts/windows.sh test
