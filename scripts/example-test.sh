#!/usr/bin/env bash
# Installs a build into a temporary prefix, builds examples/ against it with find_package and runs
# the example twice on shipped samples: linked with the library and loading it at run time.
#
#     bash scripts/example-test.sh BUILD_DIR [EXTRA_CXX_FLAGS]
#
# A sanitizer build's library needs the sanitizer run-time in the program too: pass its flags
# (ctest does, from the build's own setting).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
flags=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vs-example.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$source_dir/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="$flags" "${launcher[@]}" >/dev/null
cmake --build "$work/build" -j2 >/dev/null

definitions="$work/prefix/share/vindrasollek/definitions"
library=$(find "$work/prefix" -name 'libvindrasollek.so.1' | head -n 1)
[ -n "$library" ] || { echo "FAIL: no libvindrasollek.so.1 installed"; exit 1; }
status=0
# Runs one example: the exit status and the output must be as expected.
check() {
    local name=$1 want_status=$2 want_text=$3
    shift 3
    local out got=0
    out=$("$@" 2>&1) || got=$?
    if [ "$got" -ne "$want_status" ] || ! grep -q -- "$want_text" <<<"$out"; then
        echo "FAIL: $name (exit $got, wanted $want_status and \"$want_text\"):"
        echo "$out"
        status=1
    else
        echo "ok: $name"
    fi
}
samples="$source_dir/samples"
check "linked, valid file" 0 "valid, 0 findings" \
    "$work/build/check_linked" "$definitions" "$samples/TEG204_valid.csv"
check "linked, findings with the catalogue's text" 1 "row 1, column 7: HCD6041E ." \
    "$work/build/check_linked" "$definitions" "$samples/TEG203_errors.csv"
check "loaded by path, findings" 1 "row 1, column 7: HCD6041E ." \
    "$work/build/check_loaded" "$definitions" "$samples/TEG203_errors.csv" "$library"
check "loaded by name" 0 "valid, 0 findings" \
    env LD_LIBRARY_PATH="$(dirname "$library")" \
    "$work/build/check_loaded" "$definitions" "$samples/TEG204_valid.csv"
check "loaded, missing library" 2 "cannot load" \
    "$work/build/check_loaded" "$definitions" "$samples/TEG204_valid.csv" "$work/none.so"
# The program that loads the library does not link it.
if readelf -d "$work/build/check_loaded" | grep -q 'libvindrasollek'; then
    echo "FAIL: check_loaded links libvindrasollek"
    status=1
fi
exit $status
