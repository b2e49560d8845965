#!/usr/bin/env bash
# Builds the Debian package of a build folder with cpack, lints it, installs it into a scratch
# root with dpkg, checks what it put there and that purging it leaves the root as it was.
# Usage: check_deb.sh BUILD_DIR SCRATCH IDENTIFIER VERSION
set -uo pipefail
build="$1" scratch="$2" id="$3" version="$4"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch/out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
deb="$scratch/out/ulmio_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no $deb"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Depends: the libraries the binaries link (from dpkg-shlibdeps) and what brixel runs on.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for wanted in "chromium" "nodejs (>= 20)" "libc6" "libgtk-3-0" "libwebkit2gtk-4.1-0"; do
  case ", $depends," in *", $wanted"[\ ,\(]*) ;; *) fail "Depends lacks $wanted" ;; esac
done

# Only files under /usr, and no maintainer scripts that could write anywhere else.
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -E '^\./(usr(/.*)?)?$' | head -5)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -E '\./|\./(control|md5sums)')"
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"

# lintian: errors and warnings fail; overrides in the package carry their reasons.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1; then
  fail "lintian: $(cat "$scratch/lintian.log")"
fi

# A scratch root with an empty dpkg database: install, check, purge.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
(cd "$root" && find . | sort) >"$scratch/before.txt"
dpkg_root=(dpkg --root="$root" --log="$scratch/dpkg.log" --force-depends)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
"${dpkg_root[@]}" -i "$deb" >"$scratch/install.log" 2>&1 || fail "dpkg -i: $(cat "$scratch/install.log")"

app="$root/usr/lib/ulmio"
for program in ulmio-app ulmio-pdf-reader vantor brixel; do
  [ -x "$app/$program" ] || fail "/usr/lib/ulmio/$program is missing or not executable"
done
[ "$(readlink "$root/usr/bin/ulmio-app")" = "../lib/ulmio/ulmio-app" ] || fail "/usr/bin/ulmio-app is not the link"
for elf in "$app/ulmio-app" "$app/ulmio-pdf-reader" "$app/vantor"; do
  missing="$(ldd "$elf" 2>&1 | grep 'not found')"
  [ -z "$missing" ] || fail "$elf: $missing"
done
out="$("$app/brixel" --json 2>/dev/null)"
case "$out" in *'"success":false'*usage*) ;; *) fail "installed brixel does not run: $out" ;; esac
entry="$root/usr/share/applications/$id.desktop"
if [ -f "$entry" ]; then
  validation="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $validation"
  [ -z "$validation" ] || fail "desktop-file-validate: $validation"
else
  fail "no desktop entry $entry"
fi
for side in 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${side}x${side}/apps/$id.png" ] || fail "no ${side}px icon"
done
for doc in usr/share/doc/ulmio/copyright usr/share/doc/ulmio/changelog.gz usr/share/man/man1/ulmio-app.1.gz; do
  [ -f "$root/$doc" ] || fail "no /$doc"
done

"${dpkg_root[@]}" -P ulmio >"$scratch/purge.log" 2>&1 || fail "dpkg -P: $(cat "$scratch/purge.log")"
# The database files dpkg keeps for itself may stay (its format, locks, the status's old copy);
# nothing else may.
(cd "$root" && find . | sort |
  grep -v -E '^\./var/lib/dpkg/(info/format|status-old|available-old|lock.*|triggers/.*)$') >"$scratch/after.txt"
left="$(diff "$scratch/before.txt" "$scratch/after.txt")"
[ -z "$left" ] || fail "the purged root differs from the empty one: $left"
dpkg-query --admindir="$root/var/lib/dpkg" -W ulmio >/dev/null 2>&1 && fail "ulmio still known to dpkg"

if [ "$failures" -eq 0 ]; then
  rm -rf "$scratch"
  echo "debian package: ok"
fi
exit $((failures > 0))
