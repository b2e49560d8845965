#!/usr/bin/env bash
# computer_snapshot of a 2,000-element application through the real app beside `vantor traverse`
# of the same application run alone, on a private desktop. Usage: run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
runs="${2:-15}"
for program in ulmio-app vantor vantor-testapp; do
  [ -x "$build/bin/$program" ] || { echo "build $program first (cmake --build --preset test)" >&2; exit 1; }
done
work="$(mktemp -d "$root/build/computer-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" ULMIO_APP="$build/bin/ulmio-app" RUNS="$runs" \
  "$root/tests/vantor/e2e/session.sh" node "$here/bench.mjs"
