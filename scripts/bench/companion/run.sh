#!/usr/bin/env bash
# The companion window in the test build under a throwaway X server with openbox and xcompmgr:
# time to show after set_companion_enabled(true), and the app's resident memory with one and
# with two web views. One run.
#   scripts/bench/companion/run.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
BENCH_GPU="${BENCH_GPU-1}" app_bench companion --no-service "$bench_root/scripts/bench/companion/run.mjs"
