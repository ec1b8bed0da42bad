#!/usr/bin/env bash
# scripts/setup.sh records what it installed apart from what it upgraded: the
# first list is the one a user hands to apt-get remove, so no package the
# machine had before, nor one the system needs, may appear in it.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/setup.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}
tab=$'\t'

# Before: three packages; after: one upgraded (essential, as bsdutils is), one
# untouched, one new, one new the system needs, one new with its architecture.
cat >"$work/before" <<LIST
bsdutils${tab}1:2.38.1-5+deb12u3${tab}base
ccache${tab}4.8${tab}-
libc6:amd64${tab}2.36-9${tab}base
LIST
cat >"$work/after" <<LIST
bsdutils${tab}1:2.38.1-5+deb12u4${tab}base
ccache${tab}4.8${tab}-
libc6:amd64${tab}2.36-9${tab}base
libfftw3-dev:amd64${tab}3.3.10-1${tab}-
newbase${tab}1.0${tab}base
xvfb${tab}2:21.1.7-3${tab}-
LIST

message=$(record_changes "$work/before" "$work/after" "$work/installed" "$work/upgraded")
expect "what the run reports" \
  "setup: 2 packages installed, listed in $work/installed; 2 upgraded, listed in $work/upgraded" "$message"
expect "the installed list holds the new packages only" \
  "libfftw3-dev:amd64
xvfb" "$(grep -v '^#' "$work/installed")"
expect "the upgraded list holds the changed ones and the new base package" \
  "bsdutils 1:2.38.1-5+deb12u3 -> 1:2.38.1-5+deb12u4
newbase (new, but the system needs it) 1.0" "$(grep -v '^#' "$work/upgraded")"
expect "each batch has a dated heading" 1 "$(grep -c '^# .* UTC: installed by scripts/setup.sh$' "$work/installed")"

# A later run appends; one that changed nothing writes nothing.
message=$(record_changes "$work/after" "$work/after" "$work/installed" "$work/upgraded")
expect "a run without changes reports none" \
  "setup: 0 packages installed, listed in $work/installed; 0 upgraded, listed in $work/upgraded" "$message"
expect "and adds no heading" 1 "$(grep -c '^#' "$work/installed")"

# The lists as installed_packages writes them: only installed packages (not
# ones removed with their configuration left), tab-separated, sorted.
if command -v dpkg-query >/dev/null; then
  installed_packages >"$work/now"
  expect "every line has three fields" 0 "$(awk -F'\t' 'NF != 3' "$work/now" | wc -l)"
  expect "bash is listed as a base package" 1 "$(grep -c "^bash${tab}.*${tab}base\$" "$work/now")"
  expect "the list is sorted" "" "$(sort -c "$work/now" 2>&1)"
fi

[ "$failures" -eq 0 ] && echo "setup records: all checks passed"
exit "$failures"
