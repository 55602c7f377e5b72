#!/usr/bin/env bash
# Builds the Windows Installer package build/windows-msi/vindrasollek-VERSION-x64.msi with wixl
# from the DLLs that scripts/windows.sh built (both are required), the shipped definitions, the
# README and, when it was built, the command-line host vindrasollek.exe (set
# VINDRASOLLEK_HOST_EXE to name it; otherwise build/windows-x64 is searched). Prints the
# package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

# wixl takes the files' paths relative to the folder it runs in (the repository).
dll64=build/windows-x64/vindrasollek.dll
dll32=build/windows-x86/vindrasollek.dll
for dll in "$dll64" "$dll32"; do
    if [ ! -f "$dll" ]; then
        echo "windows-msi: $dll is missing; run bash scripts/windows.sh first" >&2
        exit 1
    fi
done
if ! command -v wixl >/dev/null; then
    echo "windows-msi: wixl is missing (Debian package wixl); scripts/windows.sh installs it" >&2
    exit 1
fi

version="$(sed -n 's/^project(Vindrasollek VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
host="${VINDRASOLLEK_HOST_EXE:-}"
if [ -z "$host" ]; then
    for candidate in build/windows-x64/vindrasollek.exe build/windows-x64/tools/vindrasollek.exe; do
        if [ -f "$candidate" ]; then
            host="$candidate"
            break
        fi
    done
fi
host_fragment=packaging/windows/no-host.wxs
host_define=()
if [ -n "$host" ]; then
    host_fragment=packaging/windows/host.wxs
    host_define=(-D "Host=$(realpath --relative-to=. "$host")")
fi

output="$root/build/windows-msi/vindrasollek-$version-x64.msi"
mkdir -p "$(dirname "$output")"
# wixl reports unknown attributes as GLib warnings and goes on: they are errors here.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
wixl --arch x64 -I packaging/windows -D "Version=$version" -D "Dll64=$dll64" -D "Dll32=$dll32" \
    -D "SourceDir=." "${host_define[@]}" -o "$output" \
    packaging/windows/vindrasollek.wxs "$host_fragment" 2>"$log" || { cat "$log" >&2; exit 1; }
if grep -q "WARNING\|ERROR" "$log"; then
    cat "$log" >&2
    exit 1
fi
echo "Host: ${host:-not built, left out}"
echo "$output"
