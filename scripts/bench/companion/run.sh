#!/usr/bin/env bash
# The companion window in the test build under a throwaway X server with openbox and xcompmgr:
# time to show after set_companion_enabled(true), and the app's resident memory with one and
# with two web views. One run.
#   scripts/bench/companion/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target ulmio-app
home="$build/bench-companion-home"
rm -rf "$home" && mkdir -p "$home"
env ULMIO_APP="$build/bin/ulmio-app" HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/scripts/bench/companion/run.mjs"
