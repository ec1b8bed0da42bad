#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: plain (configured
# as the plug-in ships), and with AddressSanitizer, UndefinedBehaviorSanitizer
# and Armadillo's run-time checks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Each phase prints its name as it starts and how long it took as it ends
# (docs/testing.md gives these figures).
started=$(date +%s)
phase_started=$started
elapsed() { printf '%d min %02d s' $(( $1 / 60 )) $(( $1 % 60 )); }
phase_begins() { echo "== $1 ($(date '+%H:%M:%S'))"; }
phase_done() {
  local now
  now=$(date +%s)
  echo "== $1 took $(elapsed $(( now - phase_started )))"
  phase_started=$now
}

phase_begins "setup"
"$root/scripts/setup.sh"
phase_done "setup"

# The two trees: SORVANE_BUILD_DIR and SORVANE_SANITIZE_BUILD_DIR move them
# (build.sh's own folder is SORVANE_RELEASE_DIR).
plain="${SORVANE_BUILD_DIR:-$root/build}"
sanitized="${SORVANE_SANITIZE_BUILD_DIR:-$root/build-asan}"

phase_begins "plain build"
configure_and_build "$plain" -DSORVANE_BUILD_TESTS=ON -DSORVANE_BUILD_BENCHMARKS=ON
phase_done "plain build"
phase_begins "sanitized build"
configure_and_build "$sanitized" -DSORVANE_BUILD_TESTS=ON -DSORVANE_BUILD_BENCHMARKS=OFF -DSORVANE_SANITIZE=ON \
  -DSORVANE_ARMA_CHECKS=ON
phase_done "sanitized build"

# Each half runs in a session of its own (a process group the command made),
# and what is left of that group when the half ends, or when the command is
# stopped, is ended: a sanitizer's leak check can, rarely, leave its helper
# process spinning after the test itself has passed. Processes the command did
# not start (a test binary run by hand from the same build) are left alone.
run_group=""
end_run_group() {
  [ -n "$run_group" ] || return 0
  kill -TERM -- "-$run_group" 2>/dev/null || { run_group=""; return 0; }
  # What blocks SIGTERM (the leak check's helper blocks every signal it may)
  # gets SIGKILL.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 -- "-$run_group" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL -- "-$run_group" 2>/dev/null || true
  run_group=""
}
trap end_run_group EXIT

run_tests() {
  # Tests that open windows need a display; give every run a private one. The
  # server must not reset whenever its last client leaves: short test processes
  # come and go all the time, and a connection made during a reset is dropped
  # (the process then dies of SIGPIPE). The display carries a desktop's
  # settings (tests/support/XSettingsOwner.cpp), so that no test program
  # starts a tool to ask for them.
  rm -f "$1/Testing/Temporary/LastTestsFailed.log"
  # Started in the background of this non-interactive shell, setsid is no
  # group leader, so it makes the session in place: its process id is the
  # session's and the group's.
  local rc=0
  setsid -w xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
    sh -c '"$1/tests/sorvane_test_xsettings" && exec ctest --test-dir "$1" --output-on-failure -j "$2"' \
    run_tests "$1" "$jobs" &
  run_group=$!
  wait "$run_group" || rc=$?
  end_run_group
  return "$rc"
}

# Both halves always run, so a failure in the plain tests still shows what the
# sanitized ones find; each half's result is printed and either failing fails
# the command.
plain_rc=0
phase_begins "plain tests"
run_tests "$plain" || plain_rc=$?
phase_done "plain tests"

sanitized_rc=0
phase_begins "sanitized tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  run_tests "$sanitized" || sanitized_rc=$?
phase_done "sanitized tests"
echo "== all took $(elapsed $(( $(date +%s) - started )))"

result() { if [ "$1" -eq 0 ]; then echo "passed"; else echo "FAILED (exit $1)"; fi; }
# A failing half names its failed tests again here, at the end, where a log cut
# to its last lines still shows them (ctest keeps the list of its last run).
failed_tests() {
  local list="$1/Testing/Temporary/LastTestsFailed.log"
  [ "$2" -ne 0 ] && [ -f "$list" ] && sed "s/^/== failed ($3): /" "$list"
  return 0
}
failed_tests "$plain" "$plain_rc" plain
failed_tests "$sanitized" "$sanitized_rc" sanitized
echo "== result: plain tests $(result $plain_rc); sanitized tests $(result $sanitized_rc)"
[ "$plain_rc" -eq 0 ] && [ "$sanitized_rc" -eq 0 ]
