#!/usr/bin/env bash
# The one launcher of the benchmarks that drive the real app: builds the test preset's app (and
# the development service when the bench needs it), lays a fresh home folder in the build tree,
# and runs a node script under a throwaway X server and D-Bus session with the environment the
# end-to-end tests have.
#   source "$root/scripts/bench/lib/app-bench.sh"
#   app_bench NAME [--no-service] SCRIPT [ARGS...]
# BENCH_GPU=1: WebKit's default rendering instead of the tests' CPU rendering.
# BENCH_APP=PATH: runs that copy of the app instead of building one (a build kept from before a
# change, to compare while the tree is rebuilt). BENCH_TAG=WORD: a home folder of its own, for a
# second run of the same bench at the same time.
# BENCH_PRIVATE_NET=1 (as root): in its own network namespace and /tmp, so the development
# service's fixed port and lock do not wait on (or hold up) test runs elsewhere on the machine.
set -euo pipefail

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"

app_bench() {
  local name="$1"
  shift
  local service=1
  if [[ "${1:-}" == "--no-service" ]]; then
    service=0
    shift
  fi
  local build="$bench_root/build/test"
  local app="${BENCH_APP:-$build/bin/ulmio-app}"
  if [[ -z "${BENCH_APP:-}" ]]; then
    cmake --preset test >/dev/null
    cmake --build --preset test --target ulmio-app
  fi
  ((service)) && (cd "$bench_root/devservice" && npm run build --silent)
  local home="$build/bench-$name-home${BENCH_TAG:+-$BENCH_TAG}"
  rm -rf "$home" && mkdir -p "$home"
  local ca
  ca="$(sed -n 's/^ULMIO_EXTRA_TRUSTED_CA:[A-Z]*=//p' "$build/CMakeCache.txt")"
  local rendering=(WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
  [[ -n "${BENCH_GPU:-}" ]] && rendering=()
  local run=(env "${rendering[@]}" ULMIO_APP="$app" ULMIO_E2E_DIR="$build" ULMIO_TRUSTED_CA="$ca"
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" node "$@")
  if [[ -n "${BENCH_PRIVATE_NET:-}" ]]; then
    unshare --net --mount --propagation private -- bash -c 'ip link set lo up && mount -t tmpfs bench-tmp /tmp && exec "$@"' bench "${run[@]}"
  else
    "${run[@]}"
  fi
}
