#!/usr/bin/env bash
# Formats every native source file of the tree in place with the root's .clang-format, and the
# TypeScript sources of the npm projects with Prettier (the root's .prettierrc.json).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/native-sources.sh | xargs -d '\n' -r clang-format -i --style=file
for dir in web brixel devservice; do
  if [ -x "$dir/node_modules/.bin/prettier" ]; then
    (cd "$dir" && npm run --silent format)
  fi
done
