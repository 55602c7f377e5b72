#!/usr/bin/env bash
# Builds Xerces-C for Windows (static, x86_64 or i686) from Debian's own source package, with the
# MinGW-w64 toolchain files of this project, and prints the folder it is installed in.
#
# The library is configured for an in-process server: Windows transcoder and mutexes, no network
# access, messages compiled in (no message files to ship) and XMLCh as char16_t, the type the
# component's UTF-16 text already has. The build takes minutes, so the result is kept outside the
# clone, keyed by the Xerces version and the toolchain: a machine builds it once.
#
#   scripts/build-xerces-windows.sh x86_64|i686
set -euo pipefail
arch="${1:?usage: build-xerces-windows.sh x86_64|i686}"
case "$arch" in x86_64 | i686) ;; *) echo "unknown architecture: $arch" >&2; exit 2 ;; esac
root="$(cd "$(dirname "$0")/.." && pwd)"
triplet="$arch-w64-mingw32"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

cache_root() {
    if [ -n "${VINDRASOLLEK_CACHE:-}" ]; then
        echo "$VINDRASOLLEK_CACHE"
    elif [ -w /var/cache ] || [ -w /var/cache/vindrasollek ]; then
        echo /var/cache/vindrasollek
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/vindrasollek"
    fi
}

# The version of the source package equals that of the binary packages of the same suite, which
# apt knows without a deb-src line.
xerces_version="$(apt-cache policy libxerces-c-dev | sed -n 's/^ *Candidate: *//p')"
gcc_version="$(dpkg-query -W -f='${Version}' "g++-mingw-w64-${arch/_/-}-posix")"
crt_version="$(dpkg-query -W -f='${Version}' "mingw-w64-${arch/_/-}-dev")"
key="xerces-${xerces_version}-${triplet}-gcc${gcc_version}-crt${crt_version}"
prefix="$(cache_root)/${key//[^A-Za-z0-9._+-]/_}"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# apt-get source needs a deb-src line for the suite the machine runs.
ensure_source_line() {
    if apt-get source --print-uris xerces-c >/dev/null 2>&1; then
        return
    fi
    . /etc/os-release
    echo "Adding a deb-src line for $VERSION_CODENAME" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$VERSION_CODENAME" | $SUDO tee /etc/apt/sources.list.d/vindrasollek-src.sources >/dev/null
    $SUDO apt-get update -qq
}
ensure_source_line
command -v dpkg-source >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq xerces-c >&2)
src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'xerces-c-*' | head -n1)"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$work/install" \
    -Dnetwork=OFF -Dtranscoder=windows -Dmessage-loader=inmemory -Dmutex-manager=windows \
    -Dxmlch-type=char16_t "${launcher[@]}" >&2
# Only the library: Debian's repacked source has no HTML documentation and a test program
# includes <Windows.h>, which the case-sensitive MinGW headers spell windows.h.
cmake --build "$work/build" --target xerces-c -j"${VINDRASOLLEK_JOBS:-2}" >&2
cmake --install "$work/build/src" >&2

$SUDO mkdir -p "$(dirname "$prefix")"
$SUDO rm -rf "$prefix"
$SUDO cp -a "$work/install" "$prefix"
$SUDO touch "$prefix/.complete"
echo "$prefix"
