#!/usr/bin/env bash
# Formats every native source file of the tree in place with the root's .clang-format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/native-sources.sh | xargs -d '\n' -r clang-format -i --style=file
