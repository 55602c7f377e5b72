#!/usr/bin/env bash
# Builds the Windows in-process COM server from the same sources as the Linux library:
# build/windows-x64/vindrasollek.dll and build/windows-x86/vindrasollek.dll (release, -O2, every
# run-time library linked in statically), and the installer package of both (build/windows-msi/,
# scripts/windows-msi.sh). Installs the cross toolchain and Wine when missing and builds Xerces-C
# for Windows once per machine (scripts/build-xerces-windows.sh keeps it in a cache outside the
# clone).
#
#   scripts/windows.sh         build both DLLs
#   scripts/windows.sh test    build both DLLs, then run the Windows tests (scripts/windows-test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

install_toolchain() {
    # mingw-w64 with the posix thread model (std::mutex, std::thread), widl and windres from
    # mingw-w64-tools / binutils, Wine for the tests and for stdole2.tlb, which the type library
    # imports. Only the 64-bit Wine: installing wine32 on a machine that cannot run 32-bit
    # programs replaces the launcher and breaks the 64-bit runs too. GoogleTest's sources and the
    # host's header-only libraries for the test programs and vindrasollek.exe.
    local packages=(cmake make ccache g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
                    gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix mingw-w64-tools
                    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 dpkg-dev
                    googletest libcli11-dev nlohmann-json3-dev
                    # wixl (from msitools) builds the Windows Installer package on Linux.
                    wixl)
    local missing=()
    for p in "${packages[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_dll() {
    local arch="$1" folder="$2" tests="$3"
    local xerces
    xerces="$(bash scripts/build-xerces-windows.sh "$arch" | tail -n1)"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "build/$folder" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DVINDRASOLLEK_BUILD_TESTS="$tests" \
        -DXercesC_INCLUDE_DIR="$xerces/include" -DXercesC_LIBRARY="$xerces/lib/libxerces-c.a" \
        "${launcher[@]}" >/dev/null
    cmake --build "build/$folder" -j"${VINDRASOLLEK_JOBS:-$(nproc)}" --target vindrasollek
    echo "Built build/$folder/vindrasollek.dll"
}

install_toolchain
# The 64-bit tree also holds the test programs, built when tested, and the command-line host,
# which the installer package ships.
build_dll x86_64 windows-x64 ON
cmake --build build/windows-x64 -j"${VINDRASOLLEK_JOBS:-$(nproc)}" --target vindrasollek_host
build_dll i686 windows-x86 OFF
bash scripts/windows-msi.sh

if [ "${1:-}" = "test" ]; then
    bash scripts/windows-test.sh
fi
