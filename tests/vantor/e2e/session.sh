#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own D-Bus session bus, accessibility bus,
# X server (Xvfb) and window manager (openbox). Usage: session.sh COMMAND [ARG]...
set -u
if [ -z "${VANTOR_SESSION_INNER:-}" ]; then
  # Several sessions may start at once and xvfb-run -a can then pick the same display number:
  # when the session never started, try again.
  # -noreset: while the window manager starts, the polling xprop below is at times the server's
  # only client, and the reset after it leaves would refuse the window manager's connection.
  marker="$(mktemp -u)"
  for attempt in 1 2 3; do
    VANTOR_SESSION_INNER="$marker" dbus-run-session -- \
      xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@"
    status=$?
    if [ -e "$marker" ]; then rm -f "$marker"; exit "$status"; fi
    sleep "$attempt"
  done
  echo "session.sh: the desktop session did not start" >&2
  exit 1
fi
touch "$VANTOR_SESSION_INNER"
unset VANTOR_SESSION_INNER
# GTK applications reach the accessibility bus only when nothing switches it off.
unset NO_AT_BRIDGE GTK_A11Y
launcher=/usr/libexec/at-spi-bus-launcher
"$launcher" --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
# Activation needs the window manager: wait for it to announce itself (two minutes at most, for a
# busy machine), never start the tests without it.
wm_ready=0
for _ in $(seq 2400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_ready=1; break; fi
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$wm_ready" != 1 ]; then
  echo "session.sh: the window manager did not start" >&2
  kill "$wm_pid" "$launcher_pid" 2>/dev/null
  exit 1
fi
"$@"
status=$?
kill "$wm_pid" "$launcher_pid" 2>/dev/null
wait "$wm_pid" "$launcher_pid" 2>/dev/null
exit "$status"
