#!/bin/sh
# Runs app.mjs against the test build (cmake --preset test && cmake --build --preset test),
# in a throwaway X server and D-Bus session, with a fresh home folder in the build tree.
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/build/test"
home="$build/bench-bridge-home"
rm -rf "$home" && mkdir -p "$home"
ca=$(sed -n 's/^ULMIO_EXTRA_TRUSTED_CA:[A-Z]*=//p' "$build/CMakeCache.txt")
(cd "$root/devservice" && npm run build --silent)
exec env ULMIO_APP="$build/bin/ulmio-app" ULMIO_E2E_DIR="$build" ULMIO_TRUSTED_CA="$ca" HOME="$home" \
  XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" node "$root/scripts/bench/bridge/app.mjs"
