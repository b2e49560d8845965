#!/usr/bin/env bash
# Builds the application and starts it. Only what runs is built (the app, its helper programs and
# the embedded web UI; no tests). When the build points at the local development service (the
# dev preset does), that service is built and started first and stops with this script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target ulmio_programs

cache="$root/build/dev/CMakeCache.txt"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
devservice_url="https://127.0.0.1:8443"

if [ "$(setting ULMIO_SERVICE_BASE_URL)" = "$devservice_url" ]; then
  (cd devservice && npm run build --silent)
  certificate="$(setting ULMIO_EXTRA_TRUSTED_CA)"
  log="$root/build/dev/devservice.log"
  : >"$log"
  exec {terminal}>&1
  # The service reads nothing from its standard input; it ends when this script's end closes it.
  coproc DEVSERVICE {
    node devservice/dist/src/main.js ${certificate:+--certificate "$certificate"} --exit-with-stdin 2>&1 |
      tee "$log" >&"$terminal"
  }
  for _ in $(seq 300); do
    grep -q "^devservice: listening on" "$log" && break
    if ! kill -0 "$DEVSERVICE_PID" 2>/dev/null; then
      echo "run: the development service did not start (is something else using port 8443?)" >&2
      exit 1
    fi
    sleep 0.1
  done
  grep -q "^devservice: listening on" "$log" || { echo "run: the development service did not start" >&2; exit 1; }
fi

"$root/build/dev/bin/ulmio-app"
