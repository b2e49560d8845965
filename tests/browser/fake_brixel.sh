#!/bin/bash
# Scripted stand-in for brixel in the runner's tests. Each run records its arguments
# (NUL-separated), its BRIXEL_DEFAULT_TIMEOUT and its standard input under
# $FAKE_BRIXEL_DIR/calls/<time>-<pid>.*, then sources $FAKE_BRIXEL_DIR/behaviour.sh, which
# prints what the test wants and exits with the status it wants (0 when it does not exit).
# Without a behaviour (or with an empty one) it prints {"success":true}.
dir="${FAKE_BRIXEL_DIR:?}"
mkdir -p "$dir/calls"
rec="$dir/calls/$(date +%s%N)-$$"
printf '%s\0' "$@" > "$rec.argv.tmp"
printf '%s' "${BRIXEL_DEFAULT_TIMEOUT-unset}" > "$rec.env"
cat > "$rec.stdin"
echo $$ > "$rec.pid"
mv "$rec.argv.tmp" "$rec.argv"  # the record is complete once .argv exists
if [[ -s "$dir/behaviour.sh" ]]; then
  source "$dir/behaviour.sh"
  exit 0
fi
echo '{"success":true}'
exit 0
