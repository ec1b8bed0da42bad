#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source
  libarmadillo-dev libfftw3-dev libsleef-dev
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  xvfb xauth xdotool xclip x11-utils openbox
  fonts-open-sans fonts-font-awesome
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Every package this script installs or upgrades (apt-get may upgrade packages
# already on the machine that the new ones depend on) is appended to this list,
# so that they can be found and removed again.
record="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/setup-installed-packages.txt"

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  before=$(mktemp)
  dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' 2>/dev/null | sort >"$before"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  changed=$(dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' 2>/dev/null | sort | comm -13 "$before" -)
  rm -f "$before"
  if [ -n "$changed" ]; then
    { echo "# $(date -u '+%Y-%m-%d %H:%M:%S UTC'): installed or upgraded by scripts/setup.sh"; echo "$changed"; } >>"$record"
    echo "setup: $(echo "$changed" | wc -l) packages installed or upgraded; listed in $record"
  fi
fi

# A comma-decimal locale lets the tests prove that texts never follow the process
# locale. Building and installing the plug-in does not need it; the tests do, so
# under CI a missing locale stops the run here instead of skipping those tests.
has_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_locale; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null || echo "setup: locale-gen failed" >&2
  fi
  if ! has_locale; then
    if [ -n "${CI:-}" ]; then
      echo "setup: the de_DE.UTF-8 locale could not be created; the locale tests need it" >&2
      exit 1
    fi
    echo "setup: warning: no de_DE.UTF-8 locale; the locale tests will be skipped" >&2
  fi
fi
echo "setup: all packages present"
