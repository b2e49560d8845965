#!/usr/bin/env bash
# Runs a command in a Wayland session without X: a headless Weston compositor on a private
# runtime folder, WAYLAND_DISPLAY naming it and DISPLAY unset, so GTK and WebKit take Wayland.
# Usage: under-weston.sh COMMAND...
set -uo pipefail
runtime="$(mktemp -d "${TMPDIR:-/tmp}/ulmio-weston.XXXXXX")"
chmod 700 "$runtime"
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

# Weston 10 (Debian 12) names its backends by module file; later versions by short name.
backend=headless
weston --help 2>&1 | grep -q 'headless-backend\.so' && backend=headless-backend.so
XDG_RUNTIME_DIR="$runtime" weston --backend="$backend" --socket=wayland-ulmio --idle-time=0 \
  --width=1280 --height=1024 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
# Ready once its socket exists; a compositor that dies on the way fails the run at once.
until [ -S "$runtime/wayland-ulmio" ]; do
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "under-weston: weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.1
done

unset DISPLAY
XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-ulmio GDK_BACKEND=wayland "$@"
