#!/usr/bin/env bash
# Renders of the chat screen and its sidebar per streamed text delta (see README.md).
set -euo pipefail
cd "$(dirname "$0")/../../../web"
ULMIO_RENDER_COUNT=1 npx vitest run src/conversation/__tests__/renders-per-delta.test.tsx 2>&1 | grep -a '^RENDERS_PER_DELTA\|RENDERS_PER_DELTA {' | sed 's/.*RENDERS_PER_DELTA/RENDERS_PER_DELTA/'
