#!/usr/bin/env bash
# JavaScriptCore's marker threads: idle wake-ups and busy-page collection pauses and frame times
# for 8 (the engine's default on this machine), 2 and 1 markers, alternated, each in a fresh run
# of the app.
#   scripts/bench/idle/gc.sh
#   BENCH_MARKERS=8,1 BENCH_ROUNDS=3 scripts/bench/idle/gc.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench gc "$bench_root/scripts/bench/idle/gc.mjs"
