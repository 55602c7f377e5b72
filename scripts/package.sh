#!/usr/bin/env bash
# Builds the Debian package from the release configuration (build/release, which scripts/main.sh
# builds too) and, with "test", checks it: its files unpacked with dpkg-deb, the names the library
# exports, lintian, the unpacked host on shipped samples, and the example compiled against the
# unpacked headers through pkg-config, linked and loading the library.
#
#     bash scripts/package.sh         # build/release/vindrasollek_<version>_<arch>.deb
#     bash scripts/package.sh test
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
build=build/release
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINDRASOLLEK_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vindrasollek_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vindrasollek_*.deb)
echo "Package: $deb ($(du -k "$deb" | cut -f1) KiB)"
[ "${1:-}" = test ] || exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/vs-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The files a user of the package relies on.
expected=(
    usr/bin/vindrasollek
    usr/lib/libvindrasollek.so.1 usr/lib/libvindrasollek.so
    usr/include/vindrasollek/Client.h usr/include/vindrasollek/service/CAICsvConvXML.h
    usr/include/vindrasollek/platform/WinTypes.h usr/include/vindrasollek/platform/Bstr.h
    usr/include/vindrasollek/platform/Variant.h usr/include/vindrasollek/platform/ComInterfaces.h
    usr/lib/cmake/Vindrasollek/VindrasollekConfig.cmake
    usr/lib/cmake/Vindrasollek/VindrasollekConfigVersion.cmake
    usr/lib/cmake/Vindrasollek/VindrasollekTargets.cmake
    usr/lib/pkgconfig/vindrasollek.pc
    usr/share/vindrasollek/definitions/TEG204_1.0_vld.xml
    usr/share/vindrasollek/definitions/TEG900_1.0_tpl.xml
    usr/share/vindrasollek/definitions/TEG900_1.0_view.xsl
    usr/share/vindrasollek/definitions/TEG203_1.0_labels.tsv
    usr/share/man/man1/vindrasollek.1.gz
    usr/share/doc/vindrasollek/README.md usr/share/doc/vindrasollek/copyright
    usr/share/doc/vindrasollek/changelog.gz
)
for file in "${expected[@]}"; do
    [ -e "$tree/$file" ] || fail "the package lacks /$file"
done
empty=$(cd "$tree" && find . -type d -empty)
[ -z "$empty" ] || fail "empty folders: $empty"
library=$(readlink -f "$tree/usr/lib/libvindrasollek.so.1")
[ "$(stat -c %a "$library")" = 644 ] || fail "the library's mode is $(stat -c %a "$library")"
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed 's/@.*//' |
    grep -v '^VINDRASOLLEK_')
echo "Exported names: $(wc -l <<<"$exported")"
if grep -q '^_Z' <<<"$exported"; then fail "C++ names exported: $(grep -c '^_Z' <<<"$exported")"; fi
for name in DllGetClassObject DllCanUnloadNow SysAllocString SysFreeString VariantClear \
    SafeArrayCreateVector VsGetMessageText; do
    grep -qx "$name" <<<"$exported" || fail "the library does not export $name"
done
dpkg-deb -f "$deb" Depends | grep -q libxerces-c || fail "no dependency on Xerces-C"

echo "lintian:"
lintian --fail-on error "$deb" || fail "lintian reports errors"

# The unpacked host finds the unpacked library beside it, as the installed one does.
host="$tree/usr/bin/vindrasollek"
definitions="$tree/usr/share/vindrasollek/definitions"
run() {
    local name=$1 want=$2 text=$3
    shift 3
    local out got=0
    out=$("$@" 2>&1) || got=$?
    if [ "$got" -ne "$want" ] || ! grep -q -- "$text" <<<"$out"; then
        fail "$name (exit $got, wanted $want and \"$text\"):"
        echo "$out"
    else
        echo "ok: $name"
    fi
}
run "host: check finds errors" 1 "row 1, column 7 (提出者の法人番号).*HCD6041E" \
    env -u VINDRASOLLEK_LIBRARY "$host" check --kind specific-account --type 385 --version 1.0 \
    --definitions "$definitions" samples/TEG203_errors.csv
mkdir "$work/out"
run "host: convert writes documents" 0 "" \
    env -u VINDRASOLLEK_LIBRARY "$host" convert --kind certificate-of-balance --type 001 \
    --version 1.0 --definitions "$definitions" --software Vindrasollek --output "$work/out" \
    samples/TEG900_valid.csv
ls "$work/out"/*.xml >/dev/null 2>&1 || fail "convert wrote no XML document"
first_document=$(find "$work/out" -name '*.xml' | sort | head -n 1)
run "host: show finds the installed view" 0 "年末残高等証明書" \
    "$host" show "${first_document:-missing.xml}"
run "host: messages" 0 "HCD6037E" "$host" messages
run "host: library named by VINDRASOLLEK_LIBRARY" 0 "" \
    env VINDRASOLLEK_LIBRARY="$library" "$host" check --kind specific-account --type 385 \
    --version 1.0 --definitions "$definitions" samples/TEG204_valid.csv

# The example through pkg-config: only the headers to load the library, the library to link it.
export PKG_CONFIG_PATH="$tree/usr/lib/pkgconfig"
read -r -a cflags <<<"$(pkg-config --cflags vindrasollek)"
read -r -a libs <<<"$(pkg-config --libs vindrasollek)"
g++ -std=c++17 -Wall -Wextra -Werror "${cflags[@]}" examples/check.cpp -o "$work/check_loaded"
g++ -std=c++17 -Wall -Wextra -Werror -DEXAMPLE_LINKED "${cflags[@]}" examples/check.cpp \
    "${libs[@]}" -o "$work/check_linked"
run "example, loaded" 1 "row 1, column 7: HCD6041E ." \
    "$work/check_loaded" "$definitions" samples/TEG203_errors.csv "$library"
run "example, linked" 0 "valid, 0 findings" \
    env LD_LIBRARY_PATH="$(dirname "$library")" "$work/check_linked" "$definitions" \
    samples/TEG204_valid.csv

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "The package passed its checks."
