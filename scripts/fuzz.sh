#!/usr/bin/env bash
# Runs libFuzzer targets of the fuzz build (preset "fuzz") from their seed corpus
# (tests/fuzz/corpus/NAME) and regressions (tests/fuzz/regressions/NAME), FUZZ_JOBS targets at once.
# New inputs go to FUZZ_CORPUS/NAME (default build/fuzz/corpus), faults to build/fuzz/artifacts/,
# logs to build/fuzz/logs/.
# Prints the executions each target reached, summed over its workers; fails when any target found
# a fault (crash, leak, sanitizer report, or an input running over FUZZ_TIMEOUT seconds).
#
#   FUZZ_SECONDS  run each target this long (default 60)
#   FUZZ_RUNS     or run each target until it has executed this many inputs in all
#   FUZZ_WORKERS  processes per target sharing its corpus (default 1); FUZZ_JOBS * FUZZ_WORKERS
#                 is the number of cores used
#   FUZZ_SEED     fixed random seed of worker 1 (worker i gets FUZZ_SEED + i - 1; seeded workers
#                 do not share what they find): with FUZZ_RUNS and one worker a run is repeatable
#   FUZZ_FRESH=1  start from the seeds alone, not from what earlier runs found in FUZZ_CORPUS
#
#   scripts/fuzz.sh [TARGET...]     default: every target built
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-4}
workers=${FUZZ_WORKERS:-1}
seed=${FUZZ_SEED:-}
fresh=${FUZZ_FRESH:-0}
timeout=${FUZZ_TIMEOUT:-1}
bin=build/fuzz/tests/fuzz
work=${FUZZ_CORPUS:-build/fuzz/corpus}
artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
mkdir -p "$work" "$artifacts" "$logs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$bin"/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue  # programs only, not what the build keeps beside them
    targets+=("${program##*/fuzz_}")
  done
fi

run_one() {
  local name=$1
  [ "$fresh" = 1 ] && rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  rm -f "$logs/$name".*.log "$artifacts/$name"-*
  local seeds=(tests/fuzz/corpus/"$name")
  [ -d tests/fuzz/regressions/"$name" ] && seeds+=(tests/fuzz/regressions/"$name")
  local limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs=$(( (runs + workers - 1) / workers )))
  # Leaks are checked at the end of every input (-detect_leaks); an input over the time-out is a hang.
  # A seeded run also turns off address randomisation where the system lets it: some coverage
  # (hash tables keyed by address) differs with the addresses, and so would what the run finds.
  local launch=()
  [ -n "$seed" ] && setarch -R true 2>/dev/null && launch=(setarch -R)
  local pids=() i
  for (( i = 1; i <= workers; i++ )); do
    local options=("${limit[@]}" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$artifacts/$name-")
    # A seeded worker does not read the corpus folder back on a timer: that would make it time-dependent.
    [ -n "$seed" ] && options+=(-seed=$(( seed + i - 1 )) -reload=0)
    "${launch[@]}" "$bin/fuzz_$name" "${options[@]}" "$work/$name" "${seeds[@]}" > "$logs/$name.$i.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 pid
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  if [ $failed = 0 ]; then echo "$name ok"; else echo "$name FAULT (see $logs/$name.*.log)"; fi
}
export -f run_one
export seconds runs workers seed fresh timeout bin work artifacts logs

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' | sort > "$logs/summary"
status=0
printf '%-22s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  execs=$(cat "$logs/$name".*.log | grep -o 'stat::number_of_executed_units: *[0-9]*' | grep -o '[0-9]*$' |
          awk '{ sum += $1 } END { if (NR) print sum }' || true)
  result=$(grep "^$name " "$logs/summary" | cut -d' ' -f2-)
  printf '%-22s %14s  %s\n' "$name" "${execs:-?}" "$result"
  [ "$result" = ok ] || status=1
done
exit $status
