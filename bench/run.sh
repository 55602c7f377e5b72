#!/usr/bin/env bash
# The benchmark: builds the release configuration into build/release, generates the inputs into
# bench/inputs/ if they are missing, and times the command-line host (check, convert into a
# folder, convert-data) on every case beside the floors of this machine. Results are printed and
# written to bench/results/<date>.json and .txt. Options go to bench/run_bench.py:
#
#     bench/run.sh [--runs N] [--cases TEG204_valid,TEG204_worst,...] [--ops check,convert]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build/release"

for tool in iconv xmllint python3 cmake; do
    command -v "$tool" > /dev/null || { echo "bench/run.sh needs $tool" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINDRASOLLEK_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target vindrasollek vindrasollek_host -j "$(nproc)"

python3 "$repo/bench/make_inputs.py"

exec python3 "$repo/bench/run_bench.py" --host "$build/tools/vindrasollek" "$@"
