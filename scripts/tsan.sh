#!/usr/bin/env bash
# Builds the tests that drive the worker thread with ThreadSanitizer and runs them; any data
# race, lock-order inversion or thread leak that TSan reports fails the run.
#
#     bash scripts/tsan.sh [extra ctest arguments]
#
# Environment: TSAN_BUILD_DIR (default build/tsan); THREADING_ROUNDS raises the rounds of random
# cancellation of the threading test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${TSAN_BUILD_DIR:-build/tsan}

# The service layer's test program runs operations on worker threads; these are its tests that
# do.
tests='^(Threading|CCACCsvConvXML|CheckPipeline|ConvertPipeline|OperationGate)\.'

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINDRASOLLEK_TSAN=ON \
    -DVINDRASOLLEK_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_service

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=1:exitcode=66}
ctest --test-dir "$build" -R "$tests" --output-on-failure -j"$(nproc)" "$@"
