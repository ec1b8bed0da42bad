#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each of them for a while.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [PARALLEL] [TARGET...]
#
# SECONDS_PER_TARGET (default 600) is each target's fuzzing time, PARALLEL
# (default 3) how many targets run at once, TARGET the targets to run (default:
# all). Each input gets at most SORVANE_FUZZ_TIMEOUT seconds (default 10) and
# the process at most SORVANE_FUZZ_RSS_MB megabytes (default 2048; a single
# allocation beyond that counts too): an input that loops or allocates without
# bound is a finding. Inputs are at most SORVANE_FUZZ_MAX_LEN bytes (default
# 65536; longer seeds are cut). The build goes to build-fuzz/ (SORVANE_FUZZ_BUILD),
# new inputs to build-fuzz/fuzz/corpus/TARGET, findings to
# build-fuzz/fuzz/findings/TARGET and logs to build-fuzz/fuzz/logs/TARGET.log.
# The committed seeds in tests/fuzz/corpus/TARGET are read, never written.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-600}"
parallel="${2:-3}"
shift $(( $# < 2 ? $# : 2 ))

build="${SORVANE_FUZZ_BUILD:-$root/build-fuzz}"
timeout="${SORVANE_FUZZ_TIMEOUT:-10}"
rss="${SORVANE_FUZZ_RSS_MB:-2048}"
max_len="${SORVANE_FUZZ_MAX_LEN:-65536}"
all_targets=(saved_state clipboard_paste global_conf product_conf preset_xml undo_history help_json
             local_data_zip version_reply shortcut_codes)
targets=("${@:-${all_targets[@]}}")

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
done

# Everything, JUCE included, carries the coverage and sanitizer instrumentation;
# only the fuzz programs link libFuzzer itself.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSORVANE_BUILD_TESTS=ON -DSORVANE_BUILD_BENCHMARKS=OFF -DSORVANE_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

out="$build/fuzz"
mkdir -p "$out/logs"

run_target() {
  local t="$1"
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  # New inputs go to the build's corpus; the committed seeds are read only.
  "$build/tests/fuzz/fuzz_$t" "$out/corpus/$t" "$root/tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$out/findings/$t/" >"$out/logs/$t.log" 2>&1
}

declare -A status
running=0
pids=()
names=()
for t in "${targets[@]}"; do
  if (( running >= parallel )); then
    wait -n || true
    running=$(( running - 1 ))
  fi
  echo "fuzzing $t for ${seconds}s"
  run_target "$t" &
  pids+=("$!")
  names+=("$t")
  running=$(( running + 1 ))
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status[${names[$i]}]=ok; else status[${names[$i]}]=FINDING; failed=1; fi
done

printf '\n%-16s %-8s %14s %8s %8s\n' target result executions cov ft
for t in "${targets[@]}"; do
  log="$out/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  printf '%-16s %-8s %14s %8s %8s\n' "$t" "${status[$t]}" "${execs:--}" "${cov:--}" "${ft:--}"
done
if (( failed )); then
  echo "findings: see $out/findings and $out/logs" >&2
fi
exit "$failed"
