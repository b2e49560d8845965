#!/usr/bin/env bash
# What wakes the signed-in app at rest, second by second, thread by thread, with the page's IPC
# commands (see timeline.mjs).
#   BENCH_ROUTES=/,/notes scripts/bench/idle/timeline.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench idle-timeline "$bench_root/scripts/bench/idle/timeline.mjs"
