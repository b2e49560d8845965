#!/usr/bin/env bash
# Idle CPU, wake-ups and memory of the signed-in app on each route beside a bare WebKitGTK window,
# in the test build under a throwaway X server, against the development service.
#   scripts/bench/idle/run.sh                         # 60 s per route, CPU rendering as the tests
#   BENCH_IDLE_SECONDS=20 BENCH_ROUTES=/,/notes scripts/bench/idle/run.sh
#   BENCH_GPU=1 scripts/bench/idle/run.sh             # WebKit's default rendering
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target ulmio-app
(cd "$root/devservice" && npm run build --silent)
home="$build/bench-idle-home"
rm -rf "$home" && mkdir -p "$home"
ca="$(sed -n 's/^ULMIO_EXTRA_TRUSTED_CA:[A-Z]*=//p' "$build/CMakeCache.txt")"
rendering=(WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
[[ -n "${BENCH_GPU:-}" ]] && rendering=()
env "${rendering[@]}" ULMIO_APP="$build/bin/ulmio-app" ULMIO_TRUSTED_CA="$ca" HOME="$home" \
  XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/scripts/bench/idle/run.mjs"
