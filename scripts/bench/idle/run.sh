#!/usr/bin/env bash
# Idle CPU, wake-ups and memory of the signed-in app on each route beside a bare WebKitGTK window,
# in the test build under a throwaway X server, against the development service.
#   scripts/bench/idle/run.sh                         # 60 s per route, CPU rendering as the tests
#   BENCH_IDLE_SECONDS=20 BENCH_ROUTES=/,/notes scripts/bench/idle/run.sh
#   BENCH_GPU=1 scripts/bench/idle/run.sh             # WebKit's default rendering
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench idle "$bench_root/scripts/bench/idle/run.mjs"
