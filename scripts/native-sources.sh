#!/usr/bin/env bash
# Lists the native source files under version control, one a line (for the format scripts).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' ':!:**/node_modules/**'
