#!/usr/bin/env bash
# Fails when product code writes JSON text other than through base::json::write (platform/base),
# the one writer that never throws on text from outside (invalid UTF-8 is replaced, not thrown).
# A bare dump() call, or the library's serializer, anywhere else is reported with its place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Places allowed to call the library directly, each with its reason.
allowed=(
  platform/base/src/json_text.cpp  # the writer itself
  src/payload/shaping.cpp          # counts the bytes of compact text and writes none
)

is_allowed() {
  local f
  for f in "${allowed[@]}"; do [ "$1" = "$f" ] && return 0; done
  return 1
}

found=0
while IFS=: read -r file line text; do
  is_allowed "$file" && continue
  # A mention in a comment is no call.
  case "$(sed -e 's/^[[:space:]]*//' <<<"$text")" in //*) continue ;; esac
  echo "$file:$line: JSON written without base::json::write: $text" >&2
  found=1
done < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' \
  '(\.|->)dump[[:space:]]*\(|detail::serializer|<<[[:space:]]*std::setw' \
  src platform plugins vantor brixel/front 2>/dev/null || true)

exit "$found"
