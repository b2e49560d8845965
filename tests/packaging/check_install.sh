#!/usr/bin/env bash
# Installs the build into PREFIX and checks the layout of a desktop application, then removes
# what the install manifest lists and checks that nothing is left.
# Usage: check_install.sh BUILD_DIR PREFIX IDENTIFIER
set -uo pipefail
build="$1" prefix="$2" id="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }

app="$prefix/lib/ulmio"
[ -L "$prefix/bin/ulmio-app" ] || fail "bin/ulmio-app is not a link"
[ "$(readlink -f "$prefix/bin/ulmio-app")" = "$(readlink -f "$app/ulmio-app")" ] ||
  fail "bin/ulmio-app does not lead to lib/ulmio/ulmio-app"
for program in ulmio-app vantor brixel; do
  [ -x "$app/$program" ] || fail "lib/ulmio/$program is missing or not executable"
done
# brixel runs from its installed files: asked for nothing, it answers its usage as JSON.
out="$("$app/brixel" --json 2>/dev/null)"
case "$out" in *'"success":false'*usage*) ;; *) fail "installed brixel does not run: $out" ;; esac

entry="$prefix/share/applications/$id.desktop"
if [ -f "$entry" ]; then
  for line in "[Desktop Entry]" "Type=Application" "Name=Ulmio" "Exec=ulmio-app" "Icon=$id"; do
    grep -qxF "$line" "$entry" || fail "$entry lacks \"$line\""
  done
else
  fail "no desktop entry $entry"
fi

# Each icon is a PNG of its folder's size (width and height in the IHDR chunk).
for side in 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${side}x${side}/apps/$id.png"
  if [ ! -f "$png" ]; then fail "no icon $png"; continue; fi
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  [ $(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4)) -eq "$side" ] &&
    [ $(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4)) -eq "$side" ] || fail "$png is not ${side}x${side}"
done

# Uninstalling as the README says leaves no file behind.
xargs -d '\n' rm -f <"$build/install_manifest.txt"
left="$(find "$prefix" \( -type f -o -type l \) | head -5)"
[ -z "$left" ] || fail "files left after removing the manifest's: $left"

rm -rf "$prefix" "$prefix.log"
[ "$failures" -eq 0 ] && echo "install layout: ok"
exit $((failures > 0))
