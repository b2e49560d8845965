#!/usr/bin/env bash
# Builds the benchmark programs and runs them under a throwaway X server.
#   scripts/bench/ipc_roundtrip/run.sh [runs]
# BENCH_CPU=1: the tests' CPU rendering instead of WebKit's default.
# BENCH_BUILD=DIR: an already configured build folder with -DULMIO_BUILD_BENCH=ON (e.g.
# build/test) instead of configuring build/bench as a Release build.
# BENCH_PRIVATE_NET=1 (as root): in its own network namespace and /tmp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BENCH_BUILD:-$root/build/bench}"
if [[ -z "${BENCH_BUILD:-}" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DULMIO_BUILD_BENCH=ON -DULMIO_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" --target bench_ipc_ulmio bench_ipc_bare
rendering=()
[[ -n "${BENCH_CPU:-}" ]] && rendering=(WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
service=()
ca="$(sed -n 's/^ULMIO_EXTRA_TRUSTED_CA:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [[ -n "$ca" ]]; then
  # A build that trusts the development service's certificate (the test preset): run the service,
  # so that the app's page reaches its sign-in form.
  (cd "$root/devservice" && npm run build --silent)
  service=(BENCH_SERVICE=1 ULMIO_TRUSTED_CA="$ca")
fi
run=(env "${rendering[@]}" "${service[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24"
  node "$root/scripts/bench/ipc_roundtrip/run.mjs" "$build/bin" "${1:-5}")
if [[ -n "${BENCH_PRIVATE_NET:-}" ]]; then
  # Own network namespace and /tmp: the service's fixed port and lock do not meet other runs.
  unshare --net --mount --propagation private -- bash -c 'ip link set lo up && mount -t tmpfs bench-tmp /tmp && exec "$@"' bench "${run[@]}"
else
  "${run[@]}"
fi
