#!/usr/bin/env bash
# Builds the fuzz entry points (fuzz/, the fuzz preset: clang-16 with libFuzzer, ASan and UBSan),
# replays every seed corpus, then fuzzes each target for a fixed time from its seeds. Any crash,
# sanitizer report or broken invariant fails the run. Prints the executions per target.
#   FUZZ_SECONDS  time per target (default 11: eleven targets keep the layer near two minutes)
#   FUZZ_JOBS     build jobs (default: the number of processors)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${FUZZ_SECONDS:-11}"
jobs="${FUZZ_JOBS:-$(nproc)}"

command -v clang++-16 >/dev/null || { echo "clang++-16 is missing (scripts/setup.sh installs it)"; exit 1; }
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$jobs" --target fuzz_all || exit 1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
summary=()
for dir in fuzz/corpus/*/; do
  name="$(basename "$dir")"
  program="build/fuzz/bin/fuzz_$name"
  [ -x "$program" ] || { echo "no entry point for corpus $name"; status=1; continue; }
  # The PDF target waits for a reader process per input; the others run in process.
  timeout_s=30
  [ "$name" = pdf ] && timeout_s=60
  echo "=== fuzz_$name: replaying $(ls "$dir" | wc -l) seeds"
  if ! "$program" -timeout="$timeout_s" -rss_limit_mb=2560 "$dir"* >"$work/$name.replay.log" 2>&1; then
    tail -n 40 "$work/$name.replay.log"; status=1; summary+=("fuzz_$name: replay FAILED"); continue
  fi
  mkdir -p "$work/$name"
  echo "=== fuzz_$name: fuzzing for ${seconds}s"
  if ! "$program" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb=2560 -max_len=65536 \
      -artifact_prefix="$work/$name-" -print_final_stats=1 "$work/$name" "$dir" >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log"
    for a in "$work/$name"-*; do [ -f "$a" ] && { mkdir -p build/fuzz/artifacts; cp "$a" build/fuzz/artifacts/; }; done
    status=1; summary+=("fuzz_$name: FAILED (artifacts in build/fuzz/artifacts)"); continue
  fi
  runs="$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -Eo '[0-9]+$' | tail -n 1)"
  summary+=("fuzz_$name: ${runs:-?} executions in ${seconds}s")
done
echo "=== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$status"
