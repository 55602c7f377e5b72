#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when any is missing.
set -euo pipefail
# clang-14 and its runtime build the fuzz targets; xmllint checks produced documents in tests;
# python3 runs the definition, sample and benchmark-input generators; dpkg-dev (dpkg-shlibdeps),
# pkg-config and lintian build and check the Debian package; libxslt1-dev renders the readable
# view of a produced document (`vindrasollek show`); chromium (headless) opens the findings report
# and the views in the tests, with a Japanese font (fonts-ipafont-gothic) for their screenshots.
packages=(cmake g++ make libxerces-c-dev libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev
          libxml2-utils clang-14 libclang-rt-14-dev python3 dpkg-dev pkg-config lintian
          libxslt1-dev chromium fonts-ipafont-gothic)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
