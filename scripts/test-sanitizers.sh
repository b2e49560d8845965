#!/usr/bin/env bash
# Builds the task pool's, the browser runner's, the real window's and the keyboard's tests with
# AddressSanitizer and ThreadSanitizer (build/address, build/thread) and runs them: among them a
# call that is still running when the application closes, and keys given back by their thread. Usage: scripts/test-sanitizers.sh [address|thread]...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
targets=(shell_worker_pool_test browser_runner_test shell_app_window_gtk tools_desktop_keyboard_test)
# GTK keeps memory for the process's life, and its libraries are not built with TSan.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan-gtk.supp:halt_on_error=1"
status=0
for sanitizer in "${@:-address thread}"; do
  for s in $sanitizer; do
    dir="build/$s"
    echo "=== $s"
    cmake --preset test -B "$dir" -DCMAKE_CXX_FLAGS="-fsanitize=$s -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$s" >/dev/null
    cmake --build "$dir" -j 4 --target "${targets[@]}"
    (cd "$dir/tests/shell" && "../../bin/shell_worker_pool_test") || status=1
    (cd "$dir/tests/browser" && "../../bin/browser_runner_test") || status=1
    dbus-run-session -- xvfb-run -a "$dir/bin/shell_app_window_gtk" || status=1
    "$dir/bin/tools_desktop_keyboard_test" --gtest_filter='Keyboard*:KeyStrokes*:TypeText*' || status=1
  done
done
exit "$status"
