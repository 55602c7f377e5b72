#!/usr/bin/env bash
# Compares what two builds of vs_layer_bench produce on the benchmark inputs: the error-detail
# text of every check, and every document of every conversion (the document ids, which carry the
# clock, are left out of the comparison). For checking that an optimisation changes no output:
#
#     bench/compare_layers.sh BASELINE_BENCH NEW_BENCH [INPUT_FOLDER]
#
# INPUT_FOLDER defaults to bench/inputs (python3 bench/make_inputs.py --records 1000 --out DIR
# makes a smaller set that runs faster).
set -euo pipefail

baseline="$1"
candidate="$2"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
inputs="${3:-$repo/bench/inputs}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
while read -r mode kind file definitions; do
    csv="$inputs/$file.csv"
    [[ -f "$csv" ]] || continue
    for build in baseline candidate; do
        "${!build}" "$mode" "$kind" "$csv" "$definitions" --dump "$work/$build.raw" > /dev/null
        sed 's/ id="[^"]*"//' "$work/$build.raw" > "$work/$build.out"
    done
    if cmp -s "$work/baseline.out" "$work/candidate.out"; then
        echo "same       $mode $file ($(wc -c < "$work/candidate.out") bytes)"
    else
        echo "DIFFERENT  $mode $file"
        status=1
    fi
done <<EOF
check specific-account TEG204_valid $repo/definitions
check specific-account TEG203_valid $repo/definitions
check certificate-of-balance TEG900_valid $repo/definitions
check specific-account TEG204_worst $repo/definitions
convert specific-account TEG204_valid $repo/definitions
convert specific-account TEG203_valid $repo/definitions
convert certificate-of-balance TEG900_valid $repo/definitions
convert specific-account TEG204_one_holder $inputs/definitions-unbounded
convert specific-account TEG204_many_holders $inputs/definitions-unbounded
make specific-account TEG204_valid $repo/definitions
make certificate-of-balance TEG900_valid $repo/definitions
make specific-account TEG204_worst $repo/definitions
EOF
exit $status
