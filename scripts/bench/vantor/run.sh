#!/usr/bin/env bash
# Times `vantor traverse` against a plain libatspi walk of the same window (about 2,000
# accessible elements) on a private desktop. Usage: run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build/test}"
runs="${2:-7}"
options="${VANTOR_BENCH_OPTIONS:-960}"

if [ -z "${VANTOR_BENCH_INNER:-}" ]; then
  bin="$build/bin"
  [ -x "$bin/vantor" ] && [ -x "$bin/vantor-testapp" ] || {
    echo "build vantor and vantor-testapp first (ninja -C $build vantor vantor-testapp)" >&2; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cc -O2 -o "$work/reference_walk" "$here/reference_walk.c" $(pkg-config --cflags --libs atspi-2 gobject-2.0)
  VANTOR_BENCH_INNER=1 BIN="$bin" WORK="$work" RUNS="$runs" OPTIONS="$options" \
    "$root/tests/vantor/e2e/session.sh" "$here/run.sh"
  exit $?
fi

"$BIN/vantor-testapp" --rows 5 --options "$OPTIONS" &
app=$!
trap 'kill $app 2>/dev/null' EXIT
for _ in $(seq 100); do
  if "$BIN/vantor" traverse "$app" >/dev/null 2>&1; then break; fi
  sleep 0.1
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
elapsed() {  # elapsed COMMAND... → wall seconds
  local s e
  s=$(date +%s.%N); "$@" >"$WORK/out.json" 2>/dev/null; e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN {print e - s}' 
}

for _ in $(seq "$RUNS"); do elapsed "$WORK/reference_walk" "$app"; done | median >"$WORK/ref"
reference_elements=$("$WORK/reference_walk" "$app" | sed -E 's/.*"elements":([0-9]+).*/\1/')
for _ in $(seq "$RUNS"); do elapsed "$BIN/vantor" traverse "$app" --all; done | median >"$WORK/all"
all_count=$(sed -E 's/.*"count":([0-9]+).*/\1/' "$WORK/out.json")
truncated=$(sed -E 's/.*"truncated":(true|false).*/\1/' "$WORK/out.json")
for _ in $(seq "$RUNS"); do elapsed "$BIN/vantor" traverse "$app"; done | median >"$WORK/visible"
visible_count=$(sed -E 's/.*"count":([0-9]+).*/\1/' "$WORK/out.json")

ref=$(cat "$WORK/ref"); all=$(cat "$WORK/all"); visible=$(cat "$WORK/visible")
printf 'elements in the tree (reference walk): %s\n' "$reference_elements"
printf 'reference walk (libatspi, one call per attribute): %.3f s\n' "$ref"
printf 'vantor traverse --all: %.3f s (%s elements reported, truncated %s)  ratio %.1fx\n' \
  "$all" "$all_count" "$truncated" "$(awk -v a="$ref" -v b="$all" 'BEGIN {print a / b}')"
printf 'vantor traverse (visible only): %.3f s (%s elements reported)  ratio %.1fx\n' \
  "$visible" "$visible_count" "$(awk -v a="$ref" -v b="$visible" 'BEGIN {print a / b}')"
