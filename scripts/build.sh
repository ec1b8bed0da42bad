#!/usr/bin/env bash
# Sets up the machine and builds the plug-in (Release, no tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"
configure_and_build "${SORVANE_BUILD_DIR:-$root/build-release}" \
  -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCHMARKS=OFF
