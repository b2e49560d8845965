#!/usr/bin/env bash
# Runs clang-tidy 16 with the checks of .clang-tidy over the product's native sources (not the
# tests, fuzz entry points or generated files), in parallel, and fails on any finding.
# Usage: scripts/clang-tidy.sh [BUILD_DIR] [FILE...]   (BUILD_DIR defaults to build/test; it
# must hold compile_commands.json and the generated headers, that is a configured and built
# tree). TIDY_JOBS sets the parallel runs (default: the number of processors).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build/test}"
shift || true
jobs="${TIDY_JOBS:-$(nproc)}"
tidy=clang-tidy-16
command -v "$tidy" >/dev/null || { echo "$tidy is missing (scripts/setup.sh installs it)"; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$root" "$build/compile_commands.json" <<'PY'
import json, os, sys
root, db = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith(("platform/", "src/", "plugins/", "vantor/", "brixel/")) and rel not in seen:
        seen.add(rel)
        print(rel)
PY
)
fi

# The build's compiler is g++ 12, whose "-std=c++23" clang 16 does not know yet; and libstdc++
# 12 offers <expected> only when __cpp_concepts is 202002L, which clang 16 does not report
# although it implements what <expected> needs (the fuzz build does the same). Undefined first,
# so the new value is no redefinition (a diagnostic that warnings-as-errors would count).
args=(-p "$build" --quiet --warnings-as-errors='*'
      --extra-arg=-std=c++2b --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L
      --extra-arg=-Wno-unknown-warning-option)

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export tidy out
printf '%s\n' "${args[@]}" >"$out/args"
start=$(date +%s)
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c '
  mapfile -t args <"$out/args"
  log="$out/$(echo "{}" | tr / _).log"
  "$tidy" "${args[@]}" "{}" >"$log" 2>&1 || echo "{}" >>"$out/failed"
'
elapsed=$(( $(date +%s) - start ))

if [ -s "$out/failed" ]; then
  # A header's finding shows once, however many sources include it.
  cat "$out"/*.log | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' | sort -u
  # A source that failed without a finding (a crash, a file it could not read) shows its log.
  while read -r f; do
    log="$out/$(echo "$f" | tr / _).log"
    grep -qE ':[0-9]+:[0-9]+: (warning|error):' "$log" || { echo "--- $f"; tail -20 "$log"; }
  done < <(sort -u "$out/failed")
  echo "clang-tidy: findings in $(sort -u "$out/failed" | wc -l) of ${#files[@]} sources (${elapsed}s, $jobs jobs)"
  exit 1
fi
echo "clang-tidy: ${#files[@]} sources clean (${elapsed}s, $jobs jobs)"
