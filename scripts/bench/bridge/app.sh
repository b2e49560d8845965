#!/usr/bin/env bash
# Runs app.mjs against the test build in a throwaway X server and D-Bus session, with a fresh
# home folder in the build tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
BENCH_GPU="${BENCH_GPU-1}" app_bench bridge "$bench_root/scripts/bench/bridge/app.mjs"
