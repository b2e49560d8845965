#!/usr/bin/env bash
# Builds the benchmark programs and runs them under a throwaway X server.
#   scripts/bench/ipc_roundtrip/run.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DULMIO_BUILD_BENCH=ON -DULMIO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target bench_ipc_ulmio bench_ipc_bare
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/scripts/bench/ipc_roundtrip/run.mjs" "$build/bin" "${1:-5}"
