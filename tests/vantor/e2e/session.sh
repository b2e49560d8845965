#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own D-Bus session bus, accessibility bus,
# X server (Xvfb) and window manager (openbox). Usage: session.sh COMMAND [ARG]...
set -u
if [ -z "${VANTOR_SESSION_INNER:-}" ]; then
  export VANTOR_SESSION_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
unset VANTOR_SESSION_INNER
export NO_AT_BRIDGE=0 GTK_A11Y=atk
unset NO_AT_BRIDGE
launcher=/usr/libexec/at-spi-bus-launcher
"$launcher" --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm_pid" "$launcher_pid" 2>/dev/null
wait "$wm_pid" "$launcher_pid" 2>/dev/null
exit "$status"
