#!/usr/bin/env bash
# Builds and runs the typing benchmark on a throwaway Xvfb. Usage: scripts/bench/typing/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
cmake --preset test -B "$root/build/bench" -DULMIO_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build/bench" -j 4 --target typing_bench
xvfb-run -a "$root/build/bench/bin/typing_bench"
