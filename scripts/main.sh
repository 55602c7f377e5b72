#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs the main job: the
# conversion of a shipped sample with the shipped definitions.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVINDRASOLLEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
host="$build/tools/vindrasollek"
out="${1:-out/TEG204}"
mkdir -p "$out"
"$host" convert --kind specific-account --type 385 --version 1.0 --definitions definitions \
    --software Vindrasollek --creator "Sample Bank" --output "$out" samples/TEG204_valid.csv
echo "Files written to $out:"
ls -l "$out"
