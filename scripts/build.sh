#!/usr/bin/env bash
# Sets up the machine, builds the plug-in (Release, no tests) and installs
# Sorvane.vst3 into ~/.vst3, where Linux hosts look for VST3 plug-ins.
#   ./scripts/build.sh [-DSETTING=VALUE ...]
# Builds in build-release/ (SORVANE_RELEASE_DIR); installs into ~/.vst3
# (SORVANE_VST3_DIR).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"

# Settings given on the command line (such as -DSORVANE_BUG_REPORT_URL=https://...)
# go to CMake, which keeps them in the build folder for later builds.
# SORVANE_RELEASE_DIR moves this build folder. (SORVANE_BUILD_DIR is the test
# command's plain tree, configured with the tests; this script once read it
# too, and would then have reconfigured that tree without them.)
if [ -n "${SORVANE_BUILD_DIR:-}" ] && [ -z "${SORVANE_RELEASE_DIR:-}" ]; then
  echo "build: SORVANE_BUILD_DIR is the test command's tree and is ignored here; set SORVANE_RELEASE_DIR to move build-release/" >&2
fi
dir="${SORVANE_RELEASE_DIR:-$root/build-release}"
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
