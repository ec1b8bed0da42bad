#!/usr/bin/env bash
# Runs the test command (./scripts/test.sh, both halves) on a fresh clone of
# the checkout's HEAD, RUNS times in a row, while busy loops keep every core
# busy: a test that fails now and then shows up here, not later on someone
# else's machine.
#
#   scripts/test-under-load.sh [RUNS]
#
# RUNS defaults to 5. SORVANE_LOAD_LOOPS sets the number of busy loops
# (default: one per core). Each run clones HEAD (committed work only) into a
# temporary folder, builds both trees there and runs every test; its output
# goes to run-N.log beside the clone. A summary line per run is printed. When
# every run passed, the temporary folder is removed; otherwise it is kept, with
# the clone and the log of each failed run, and its path is printed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
loops="${SORVANE_LOAD_LOOPS:-$(nproc)}"
commit="$(git -C "$root" rev-parse HEAD)"
work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-under-load-XXXXXX")"

busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT

for ((i = 0; i < loops; i++)); do
  ( while :; do :; done ) &
  busy+=("$!")
done
echo "test-under-load: $runs runs of ./scripts/test.sh on ${commit:0:12}, $loops busy loops on $(nproc) cores; work in $work"

failed=0
for ((run = 1; run <= runs; run++)); do
  clone="$work/run-$run"
  log="$work/run-$run.log"
  git clone -q --no-hardlinks "$root" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  start=$(date +%s)
  rc=0
  (cd "$clone" && ./scripts/test.sh) >"$log" 2>&1 || rc=$?
  took=$(( $(date +%s) - start ))
  result=$(grep '^== result:' "$log" | tail -1 | sed 's/^== result: //')
  if [ "$rc" -ne 0 ]; then result="FAILED (exit $rc)${result:+: $result}"; fi
  printf 'run %d/%d: %s (%d min %02d s, load average %s)\n' "$run" "$runs" "$result" \
    $((took / 60)) $((took % 60)) "$(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$rc" -eq 0 ]; then
    rm -rf "$clone" "$log"
  else
    failed=$((failed + 1))
    echo "  kept: $clone and $log" >&2
  fi
done

stop_busy
if [ "$failed" -eq 0 ]; then
  rm -rf "$work"
  echo "test-under-load: all $runs runs passed"
else
  echo "test-under-load: $failed of $runs runs failed; see $work" >&2
  exit 1
fi
