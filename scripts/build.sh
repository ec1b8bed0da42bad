#!/usr/bin/env bash
# Sets up the machine, builds the plug-in (Release, no tests) and installs
# Sorvane.vst3 into ~/.vst3, where Linux hosts look for VST3 plug-ins.
#   ./scripts/build.sh [-DSETTING=VALUE ...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"

# Settings given on the command line (such as -DSORVANE_BUG_REPORT_URL=https://...)
# go to CMake, which keeps them in the build folder for later builds.
dir="${SORVANE_BUILD_DIR:-$root/build-release}"
configure "$dir" -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$dir" -j "$jobs" --target Sorvane_VST3

bundle="$dir/Sorvane_artefacts/Release/VST3/Sorvane.vst3"
target="${SORVANE_VST3_DIR:-$HOME/.vst3}"
mkdir -p "$target"
rm -rf "$target/Sorvane.vst3.new"
cp -r "$bundle" "$target/Sorvane.vst3.new"
rm -rf "$target/Sorvane.vst3"
mv "$target/Sorvane.vst3.new" "$target/Sorvane.vst3"
echo "Installed $target/Sorvane.vst3"
