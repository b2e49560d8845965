#!/usr/bin/env bash
# Builds everything and runs every test layer: the native sources' form and clang-tidy checks,
# native unit tests, the web UI's unit and browser tests, brixel's tests and the end-to-end tests
# of the real programs under Xvfb.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

status=0
failed_layers=()
layer() {  # layer NAME COMMAND...
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; status=1; failed_layers+=("$name"); fi
}

cmake --preset test >/dev/null || exit 1
cmake --build --preset test -j "$jobs" || exit 1

layer "native sources formatted (.clang-format)" bash scripts/check-format.sh

# clang-tidy 16 with the checks of .clang-tidy over the product's native sources; any finding
# fails the layer. It costs about 25 CPU-minutes, so it runs at the lowest priority beside the
# other layers, on the processor time they leave (the end-to-end tests mostly wait), and its
# result is read at the end.
tidy_log="$(mktemp)"
nice -n 19 bash scripts/clang-tidy.sh build/test >"$tidy_log" 2>&1 &
tidy_pid=$!

# The TypeScript sources' form and lint, before any test: Prettier in each npm project, ESLint
# (with the web UI's layer boundaries) where a project has a lint script.
for dir in web brixel devservice; do
  for script in format:check lint; do
    if [ -f "$dir/package.json" ] && node -e "process.exit(require('./$dir/package.json').scripts?.['$script'] ? 0 : 1)"; then
      layer "npm run $script in $dir" bash -c "cd '$dir' && npm run --silent $script"
    fi
  done
done

layer "native and end-to-end tests (ctest)" \
  ctest --preset test -j "$jobs" --timeout 600

# The fuzz entry points: every seed corpus replayed, then a short fixed run per target.
layer "fuzzing (fuzz/)" bash scripts/fuzz.sh

# brixel's suite runs through the native front that the build places beside ulmio-app.
export BRIXEL_TEST_PROGRAM="$root/build/test/bin/brixel"
for dir in web brixel devservice; do
  if [ -f "$dir/package.json" ] && node -e "process.exit(require('./$dir/package.json').scripts?.test ? 0 : 1)"; then
    layer "npm test in $dir" bash -c "cd '$dir' && npm test --silent"
  fi
done

tidy_check() {
  local rc=0
  wait "$tidy_pid" || rc=$?
  cat "$tidy_log"
  rm -f "$tidy_log"
  return "$rc"
}
layer "native sources checked (clang-tidy)" tidy_check

if [ "$status" -ne 0 ]; then
  echo "failed layers: ${failed_layers[*]}"
fi
exit "$status"
