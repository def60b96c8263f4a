#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build (preset "fuzz") for FUZZ_SECONDS each, FUZZ_JOBS at
# once, from its seed corpus (tests/fuzz/corpus/NAME) and regressions (tests/fuzz/regressions/NAME).
# New inputs go to build/fuzz/corpus/NAME, faults to build/fuzz/artifacts/. Prints the executions
# each target reached; fails when any target found a fault (crash, leak, sanitizer report, or an
# input running over FUZZ_TIMEOUT seconds).
#   scripts/fuzz.sh [TARGET...]     default: every target built
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-4}
timeout=${FUZZ_TIMEOUT:-1}
bin=build/fuzz/tests/fuzz
work=build/fuzz/corpus
artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
mkdir -p "$work" "$artifacts" "$logs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$bin"/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

run_one() {
  local name=$1
  mkdir -p "$work/$name"
  local seeds=(tests/fuzz/corpus/"$name")
  [ -d tests/fuzz/regressions/"$name" ] && seeds+=(tests/fuzz/regressions/"$name")
  # Leaks are checked at the end of every input (-detect_leaks); an input over the time-out is a hang.
  if "$bin/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name" "${seeds[@]}" \
      > "$logs/$name.log" 2>&1; then
    echo "$name ok"
  else
    echo "$name FAULT (see $logs/$name.log)"
  fi
}
export -f run_one
export seconds timeout bin work artifacts logs

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' | sort > "$logs/summary"
status=0
printf '%-18s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || true)
  result=$(grep "^$name " "$logs/summary" | cut -d' ' -f2-)
  printf '%-18s %14s  %s\n' "$name" "${execs:-?}" "$result"
  [ "$result" = ok ] || status=1
done
exit $status
