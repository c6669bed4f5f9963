#!/usr/bin/env bash
# Runs the end-to-end tests many times at once beside a CPU hog and reports every failure,
# to show the terminal tests wait for settled screens rather than for lucky timing.
# Not part of `make test`; it takes several minutes.
#
# Usage: scripts/e2e-under-load.sh [REPETITIONS] [PARALLEL]
#   REPETITIONS  whole runs of e2e_tests (default 20)
#   PARALLEL     runs at the same time (default 6)
# Environment:
#   HOGS         busy loops beside them (default: the number of CPUs)
#   FILTER       a --gtest_filter for the runs (default: every test)
#   BUILD        the debug build folder (default build/debug; built when missing)
# Exits non-zero when any run failed; the logs stay in $BUILD/under-load/.
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${1:-20}
parallel=${2:-6}
hogs=${HOGS:-$(nproc)}
filter=${FILTER:-*}
build=${BUILD:-build/debug}
bin=$build/tests/e2e_tests

if [[ ! -x $bin ]]; then
  cmake --preset debug >/dev/null
  cmake --build --preset debug -j"$parallel" --target e2e_tests orvalis2 >/dev/null
fi

# The sanitizer settings `make test` gives every program the tests start.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

logs=$build/under-load
rm -rf "$logs"
mkdir -p "$logs"

hog_pids=()
stop_hogs() {
  for pid in "${hog_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_hogs EXIT
for ((i = 0; i < hogs; ++i)); do
  (while :; do :; done) &
  hog_pids+=($!)
done

echo "e2e under load: $reps runs of $bin, $parallel at a time, beside $hogs busy loops" \
  "(load before: $(cut -d' ' -f1 /proc/loadavg))"
start=$(date +%s)
# Every test makes its own scratch folder, so the runs' files never meet.
seq 1 "$reps" | xargs -P "$parallel" -I{} bash -c '
  status=0
  "$0" --gtest_filter="$1" --gtest_shuffle --gtest_random_seed={} \
    >"$2/run-{}.log" 2>&1 || status=$?
  echo "$status" >"$2/run-{}.status"
  if [[ $status -eq 0 ]]; then echo "run {}: passed"; else echo "run {}: FAILED (exit $status)"; fi
' "$bin" "$filter" "$logs" || true
elapsed=$(($(date +%s) - start))

failed_runs=$( (grep -lv '^0$' "$logs"/run-*.status || true) | wc -l)
failures=$(grep -h '^\[  FAILED  \] [A-Za-z]' "$logs"/run-*.log | grep -v ' listed below' |
  sed 's/^\[  FAILED  \] //; s/ (.*//' | sort | uniq -c | sort -rn || true)
tests=$(grep -h '^\[==========\] .* ran\.' "$logs"/run-*.log | awk '{n += $2} END {print n + 0}')
echo "e2e under load: $reps runs, $tests tests run, $failed_runs runs failed, ${elapsed} s" \
  "(load at the end: $(cut -d' ' -f1 /proc/loadavg))"
if [[ -n $failures ]]; then
  echo "failures (count, test):"
  echo "$failures"
  echo "logs: $logs"
fi
[[ $failed_runs -eq 0 ]]
