#!/usr/bin/env bash
# Times three walks of the same window (about 2,000 accessible elements) on a private desktop:
# a plain libatspi walk, vantor's element-by-element read (the cache switched off) and vantor's
# read through the application's accessibility cache. Runs once on the flow-box window (whose
# flow boxes keep their children out of the cache) and once on the grid window (where the cache
# holds every element). Usage: run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build/test}"
runs="${2:-5}"

if [ -z "${VANTOR_BENCH_INNER:-}" ]; then
  bin="$build/bin"
  [ -x "$bin/vantor" ] && [ -x "$bin/vantor-testapp" ] || {
    echo "build vantor and vantor-testapp first (ninja -C $build vantor vantor-testapp)" >&2; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cc -O2 -o "$work/reference_walk" "$here/reference_walk.c" $(pkg-config --cflags --libs atspi-2 gobject-2.0)
  VANTOR_BENCH_INNER=1 BIN="$bin" WORK="$work" RUNS="$runs" \
    "$root/tests/vantor/e2e/session.sh" "$here/run.sh"
  exit $?
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
elapsed() {  # elapsed COMMAND... → wall seconds
  local s e
  s=$(date +%s.%N); "$@" >"$WORK/out.json" 2>/dev/null; e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN {print e - s}'
}
slow() { VANTOR_NO_ACCESSIBILITY_CACHE=1 "$@"; }

bench() {  # bench LABEL TESTAPP-ARGS...
  local label=$1; shift
  "$BIN/vantor-testapp" --rows 5 "$@" &
  local app=$!
  for _ in $(seq 100); do
    if "$BIN/vantor" traverse "$app" >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  local ref walk cached tree count
  ref=$(for _ in $(seq "$RUNS"); do elapsed "$WORK/reference_walk" "$app"; done | median)
  tree=$("$WORK/reference_walk" "$app" | sed -E 's/.*"elements":([0-9]+).*/\1/')
  walk=$(for _ in $(seq "$RUNS"); do elapsed slow "$BIN/vantor" traverse "$app" --all; done | median)
  cp "$WORK/out.json" "$WORK/walk.json"
  cached=$(for _ in $(seq "$RUNS"); do elapsed "$BIN/vantor" traverse "$app" --all; done | median)
  count=$(sed -E 's/.*"count":([0-9]+).*/\1/' "$WORK/out.json")
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true
  printf '%s: %s elements in the tree, %s reported\n' "$label" "$tree" "$count"
  printf '  reference walk (libatspi)         %.3f s\n' "$ref"
  printf '  vantor, element by element        %.3f s  (%.1fx faster than the reference)\n' "$walk" \
    "$(awk -v a="$ref" -v b="$walk" 'BEGIN {print a / b}')"
  printf '  vantor, through the cache         %.3f s  (%.1fx faster than the reference, %.2f of element by element)\n' \
    "$cached" "$(awk -v a="$ref" -v b="$cached" 'BEGIN {print a / b}')" "$(awk -v a="$cached" -v b="$walk" 'BEGIN {print a / b}')"
  if cmp -s "$WORK/walk.json" "$WORK/out.json"; then echo "  the two reports are byte-identical"; else echo "  THE REPORTS DIFFER"; fi
}

bench "flow boxes (--options 960)" --options 960
bench "grids (--options 1900 --grid)" --options 1900 --grid
