#!/usr/bin/env bash
# scripts/setup.sh records what it installed apart from what it upgraded: the
# first list is the one a user hands to apt-get remove, so no package the
# machine had before, nor one the system needs, may appear in it. First the
# comparison on fixed lists, then the whole script run against stub package
# tools, nothing of the real system's packages touched.
#   bash SetupRecordTest.sh [work folder, emptied and removed; a new temporary one if none]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/setup.sh"

if [ $# -gt 0 ]; then
  work="$1"
  rm -rf "$work" && mkdir -p "$work" || exit 1
else
  work=$(mktemp -d)
fi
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

# The script's own run, with apt-get, dpkg-query, sudo, id and locale replaced
# by stubs that act on a package list of their own: two of its packages are
# missing, and installing them brings a dependency, a new package the system
# needs and an upgrade of an essential one. The script runs from a copy of
# itself, so its records land in that copy's checkout.
stubs="$work/bin"
mkdir -p "$stubs"
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT [package], on the list in $STUB_DB (lines as the
# full query prints them).
format="${2#-f=}"
if [ "$1" = -W ] && [ "$format" = '${Status}' ] && [ $# -eq 3 ]; then
  while IFS=$'\t' read -r status name _; do
    if [ "$status" = "ii " ] && [ "${name%%:*}" = "$3" ]; then printf 'install ok installed'; exit 0; fi
  done <"$STUB_DB"
  echo "dpkg-query: no packages found matching $3" >&2; exit 1
elif [ "$1" = -W ] && [ "$format" = '${db:Status-Abbrev}\t${binary:Package}\t${Version}\t${Essential}\t${Priority}\n' ] && [ $# -eq 2 ]; then
  cat "$STUB_DB"
else
  echo "dpkg-query stub: unexpected $*" >&2; exit 2
fi
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "${STUB_VIA_SUDO:+sudo }apt-get $*" >>"$STUB_LOG"
[ "$1" = update ] && exit 0
[ "$1" = install ] || exit 2
shift
tab=$'\t'
for p in "$@"; do
  case "$p" in -*) ;; *) echo "ii ${tab}$p${tab}2.0-1${tab}no${tab}optional" >>"$STUB_DB" ;; esac
done
{ echo "ii ${tab}libfftw3-double3:amd64${tab}3.3.10-1${tab}no${tab}optional"
  echo "ii ${tab}libnewbase1${tab}1.0${tab}no${tab}required"; } >>"$STUB_DB"
sed -i 's/^\(ii .bsdutils.1:2.38.1-5+deb12u\)3/\14/' "$STUB_DB"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/usr/bin/env bash
[ "$1" = apt-get ] || { echo "sudo stub: unexpected $*" >&2; exit 2; }
STUB_VIA_SUDO=1 exec "$@"
STUB
cat >"$stubs/id" <<'STUB'
#!/usr/bin/env bash
[ "$*" = -u ] && echo "$STUB_UID"
STUB
# The locale the tests need is there, so the script leaves /etc/locale.gen alone.
printf '#!/bin/sh\nprintf "C\\nC.utf8\\nPOSIX\\nde_DE.utf8\\n"\n' >"$stubs/locale"
chmod +x "$stubs"/*

# Every package of the script's list but two, and two system packages.
packages_before() {
  local p
  for p in "${packages[@]}"; do
    case "$p" in libfftw3-dev | xvfb) ;; *) echo "ii ${tab}$p${tab}1.0${tab}no${tab}optional" ;; esac
  done
  echo "ii ${tab}bsdutils${tab}1:2.38.1-5+deb12u3${tab}yes${tab}required"
  echo "ii ${tab}libc6:amd64${tab}2.36-9${tab}no${tab}required"
}

# As a user the script goes through sudo, as root it calls apt-get itself.
for uid in 1000 0; do
  run="$work/run-$uid"
  mkdir -p "$run/checkout/scripts" "$run/tmp"
  cp "$here/../../scripts/setup.sh" "$run/checkout/scripts/"
  packages_before >"$run/db"
  installed="$run/checkout/setup-installed-packages.txt"
  upgraded="$run/checkout/setup-upgraded-packages.txt"
  setup() {
    env -u CI PATH="$stubs:$PATH" TMPDIR="$run/tmp" STUB_DB="$run/db" STUB_LOG="$run/log" STUB_UID="$uid" \
      bash "$run/checkout/scripts/setup.sh" >"$run/out" 2>&1
  }
  setup
  expect "uid $uid: setup succeeds" 0 "$?"
  expect "uid $uid: and says nothing but its own lines" "" "$(grep -v '^setup: ' "$run/out")"
  expect "uid $uid: its last line says what it did" \
    "setup: done; every package is present now (installed and upgraded as listed above)" "$(tail -n 1 "$run/out")"
  sudo=""
  [ "$uid" -ne 0 ] && sudo="sudo "
  expect "uid $uid: apt-get installs the missing packages" "${sudo}apt-get update -qq
${sudo}apt-get install -y -qq --no-install-recommends libfftw3-dev xvfb" "$(cat "$run/log")"
  expect "uid $uid: the installed list holds what was not there before" \
    "libfftw3-dev
libfftw3-double3:amd64
xvfb" "$(grep -v '^#' "$installed")"
  expect "uid $uid: the upgraded list holds the upgrade and the new system package" \
    "bsdutils 1:2.38.1-5+deb12u3 -> 1:2.38.1-5+deb12u4
libnewbase1 (new, but the system needs it) 1.0" "$(grep -v '^#' "$upgraded")"
  expect "uid $uid: its lists of before and after are gone" "" "$(ls -A "$run/tmp")"

  # A second run finds nothing missing: no apt-get, the records stay as they were.
  [ "$uid" -eq 0 ] || continue
  cp "$installed" "$run/installed.1" && cp "$upgraded" "$run/upgraded.1" && : >"$run/log"
  setup
  expect "a second run succeeds without apt-get" "0 setup: all packages were already present; nothing installed" "$? $(cat "$run/out" "$run/log")"
  expect "and leaves the records alone" "" "$(cmp "$installed" "$run/installed.1"; cmp "$upgraded" "$run/upgraded.1")"
done

[ "$failures" -eq 0 ] && echo "setup records: all checks passed"
exit "$failures"
