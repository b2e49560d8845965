#!/usr/bin/env bash
# Fails (and names the files) when a native source file is not formatted as .clang-format says.
# Fix with scripts/format.sh.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
unformatted=()
while IFS= read -r file; do
  if ! clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(scripts/native-sources.sh)
if [ "${#unformatted[@]}" -gt 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}"
  echo "${#unformatted[@]} file(s) differ from .clang-format; run scripts/format.sh"
  exit 1
fi
echo "every native source file is formatted"
