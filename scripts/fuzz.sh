#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each of them, one after another, for the given number of seconds (default 60), starting
# from the seed corpus in fuzz/corpus/<target> and with the dictionary fuzz/dict/<target>.dict
# where there is one. New inputs go to a working corpus in the build
# folder, crashing inputs to <build>/artifacts. Exits non-zero when a target crashes, leaks, hangs
# or fails to build.
#
#     bash scripts/fuzz.sh [seconds] [target...]      e.g. bash scripts/fuzz.sh 600 fuzz_csv
#
# Environment: FUZZ_BUILD_DIR (default build/fuzz), CXX_FUZZ (default clang++-14, else clang++).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-build/fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

# The compiler and the fuzzer runtime (clang-14, libclang-rt-14-dev) are among the project's
# dependencies.
bash scripts/install-deps.sh
compiler=${CXX_FUZZ:-}
if [ -z "$compiler" ]; then
    if command -v clang++-14 >/dev/null 2>&1; then compiler=clang++-14
    elif command -v clang++ >/dev/null 2>&1; then compiler=clang++
    fi
fi
if [ -z "$compiler" ]; then
    echo "fuzz.sh: no clang++ found" >&2
    exit 2
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$compiler" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts" "$build/logs"
failed=()
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    seeds="fuzz/corpus/$name"
    work="$build/corpus/$name"
    log="$build/logs/$target.log"
    mkdir -p "$work" "$seeds"
    options=()
    [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="$root/fuzz/dict/$name.dict")
    echo "== $target: ${seconds}s"
    status=0
    # The first folder receives the new inputs; the seed folder is only read.
    (cd "$build" && "./$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${options[@]}" \
        "$work" "$root/$seeds") >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    corpus=$(find "$work" "$seeds" -type f | wc -l)
    echo "   executions: ${runs:-?} (${rate:-?}/s), corpus files: $corpus, exit: $status"
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        grep -E "ERROR|SUMMARY|property failed|runtime error|Test unit written|#0 |#1 |#2 " \
            "$log" | head -30 || true
        echo "   log: $log"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (inputs in $build/artifacts)"
    exit 1
fi
echo "All fuzz targets ran without a finding."
