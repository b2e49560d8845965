#!/usr/bin/env bash
# Builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
exec "$root/build/dev/bin/ulmio-app"
