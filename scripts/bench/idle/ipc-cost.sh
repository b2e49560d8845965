#!/usr/bin/env bash
# Wake-ups that one IPC call costs the resting app (see ipc-cost.mjs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench idle-ipc-cost "$bench_root/scripts/bench/idle/ipc-cost.mjs"
