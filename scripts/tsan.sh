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

# The test programs whose tests run operations on worker threads (the service layer's) or the
# record loops' column rules on two threads (the definition layer's), and the names of those tests.
tests='^(Threading|CCACCsvConvXML|CheckPipeline|ConvertPipeline|OperationGate|ColumnChecksAhead)\.'

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINDRASOLLEK_TSAN=ON \
    -DVINDRASOLLEK_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_service test_definition

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=1:exitcode=66}
ctest --test-dir "$build" -R "$tests" --output-on-failure -j"$(nproc)" "$@"
