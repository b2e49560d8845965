#!/usr/bin/env bash
# Start-up of a signed-in user (cached client) in the test build, driven by WebDriver under a
# throwaway X server, against the development service; then the gzip size of the JavaScript
# loaded before the first paint.
#   scripts/bench/signin_start/run.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target ulmio-app
(cd "$root/devservice" && npm run build --silent)
home="$build/bench-signin-home"
rm -rf "$home" && mkdir -p "$home"
ca="$(sed -n 's/^ULMIO_EXTRA_TRUSTED_CA:[A-Z]*=//p' "$build/CMakeCache.txt")"
env ULMIO_APP="$build/bin/ulmio-app" ULMIO_TRUSTED_CA="$ca" HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/scripts/bench/signin_start/run.mjs" "$build/web/dist" "${1:-5}"
