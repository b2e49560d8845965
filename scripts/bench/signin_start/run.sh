#!/usr/bin/env bash
# Cold start to the sign-in form and restart to the signed-in shell, beside a bare WebKitGTK
# window, in the test build under a throwaway X server, against the development service.
#   scripts/bench/signin_start/run.sh          # 7 rounds, CPU rendering as the tests
#   scripts/bench/signin_start/run.sh 9
#   scripts/bench/signin_start/run.sh 7 300     # the relay holds each chunk 300 ms (150 by default)
#   BENCH_GPU=1 scripts/bench/signin_start/run.sh
#   BENCH_APP=new/ulmio-app BENCH_APP_B=old/ulmio-app scripts/bench/signin_start/run.sh 6   # two builds, alternating
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/app-bench.sh"
app_bench start "$bench_root/scripts/bench/signin_start/run.mjs" "$bench_root/build/test/web/dist" "${1:-7}" "${2:-150}"
