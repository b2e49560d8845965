#!/usr/bin/env bash
# Memory of the signed-in app over many navigations, in the test build under a throwaway X
# server, against the development service; then the same in Chromium on the personal pages.
#   scripts/bench/memory/run.sh                       # 600 navigations, CPU rendering as the tests
#   BENCH_NAVIGATIONS=300 scripts/bench/memory/run.sh
#   BENCH_MINUTES=60 scripts/bench/memory/run.sh      # a soak: batches of 100 until the time is up
#   BENCH_GPU=1 scripts/bench/memory/run.sh           # WebKit's default rendering
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench memory "$bench_root/scripts/bench/memory/run.mjs"
[[ -n "${BENCH_MINUTES:-}" ]] || node "$bench_root/scripts/bench/memory/chromium.mjs" --navigations "${BENCH_NAVIGATIONS:-600}"
