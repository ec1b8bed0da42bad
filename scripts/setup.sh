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

# The installed packages, one a line: name (with :arch where dpkg needs it),
# version, and whether the system needs it (essential or of required priority).
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev}\t${binary:Package}\t${Version}\t${Essential}\t${Priority}\n' 2>/dev/null |
    awk -F'\t' '$1 ~ /^ii/ { print $2 "\t" $3 "\t" ($4 == "yes" || $5 == "required" ? "base" : "-") }' | sort
}

# Compares two lists of installed_packages and appends to two records: the
# packages that were not installed before (the ones that can be removed again;
# never one the system needs) and the packages that were there and changed
# version (upgrades, which are not undone). A heading with the date goes
# before each batch.
record_changes() {
  local before="$1" after="$2" new_record="$3" upgrade_record="$4"
  local stamp new upgraded
  stamp="$(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  new=$(awk -F'\t' 'NR == FNR { had[$1] = 1; next } !($1 in had) && $3 != "base" { print $1 }' "$before" "$after")
  upgraded=$(awk -F'\t' 'NR == FNR { had[$1] = $2; next }
                          ($1 in had) && had[$1] != $2 { print $1 " " had[$1] " -> " $2 }
                          !($1 in had) && $3 == "base" { print $1 " (new, but the system needs it) " $2 }' "$before" "$after")
  if [ -n "$new" ]; then
    { echo "# $stamp: installed by scripts/setup.sh"; echo "$new"; } >>"$new_record"
  fi
  if [ -n "$upgraded" ]; then
    { echo "# $stamp: upgraded by scripts/setup.sh (not undone by removing the installed ones)"; echo "$upgraded"; } >>"$upgrade_record"
  fi
  echo "setup: $(printf '%s' "$new" | grep -c .) packages installed, listed in $new_record;" \
       "$(printf '%s' "$upgraded" | grep -c .) upgraded, listed in $upgrade_record"
}

# Sourced (by its test), the script only defines the functions above.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then return 0; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# What this script installs is listed apart from what it upgrades (apt-get may
# upgrade packages already on the machine that the new ones need in a newer
# version): the first list can be handed to apt-get remove, the second must
# not, since it holds packages the system had before, some of them essential.
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
new_record="$checkout/setup-installed-packages.txt"
upgrade_record="$checkout/setup-upgraded-packages.txt"

done_message="setup: all packages were already present; nothing installed"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  before=$(mktemp)
  after=$(mktemp)
  installed_packages >"$before"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  installed_packages >"$after"
  record_changes "$before" "$after" "$new_record" "$upgrade_record"
  rm -f "$before" "$after"
  done_message="setup: done; every package is present now (installed and upgraded as listed above)"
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
echo "$done_message"
