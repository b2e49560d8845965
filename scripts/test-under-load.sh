#!/usr/bin/env bash
# Runs the whole suite (scripts/test.sh) on two cores beside two busy loops on the same cores,
# as a busy 2-core machine would, RUNS times in a row (default 3); stops at the first failure.
# Prints the time of each run. Usage: scripts/test-under-load.sh [RUNS]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
cores="0,1"

busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done; }
trap stop_busy EXIT
for core in 0 1; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  busy+=("$!")
done

for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  taskset -c "$cores" "$root/scripts/test.sh"
  status=$?
  took=$(($(date +%s) - start))
  echo "=== loaded run $i of $runs: $([ "$status" -eq 0 ] && echo green || echo FAILED) in $((took / 60))m$((took % 60))s"
  if [ "$status" -ne 0 ]; then exit "$status"; fi
done
