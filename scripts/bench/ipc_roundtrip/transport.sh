#!/usr/bin/env bash
# One call page → native → page over the custom-scheme fetch and over a script message with a
# reply, in a bare WebKitGTK window: time and context switches per call (transport_probe.cpp).
#   scripts/bench/ipc_roundtrip/transport.sh [runs]     (BENCH_CPU=1: the tests' CPU rendering)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
out="${TMPDIR:-/tmp}/bench_ipc_transport"
# shellcheck disable=SC2046
g++ -std=c++23 -O2 "$root/scripts/bench/ipc_roundtrip/transport_probe.cpp" -o "$out" \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
rendering=()
[[ -n "${BENCH_CPU:-}" ]] && rendering=(WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
for _ in $(seq "${1:-3}"); do
  env "${rendering[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$out" 2>/dev/null |
    grep '^{'
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
