#!/usr/bin/env bash
# Settings of JavaScriptCore, each in fresh runs of the app, alternated: opening a 200-message
# conversation, scrolling it and moving between routes (frame times, CPU, collection pauses),
# rest (wake-ups, collections), a long reply streamed in, and the memory after each. By default
# the number of marker threads: 8 (the engine's default on this machine), 2 and 1.
#   scripts/bench/idle/gc.sh
#   BENCH_MARKERS=8,1 BENCH_ROUNDS=3 scripts/bench/idle/gc.sh
#   BENCH_VARIANTS="app;JSC_useJIT=0" BENCH_NAVIGATIONS=150 scripts/bench/idle/gc.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench gc "$bench_root/scripts/bench/idle/gc.mjs"
