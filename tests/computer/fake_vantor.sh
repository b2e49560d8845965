#!/bin/bash
# Scripted stand-in for vantor in the runner's tests. Each run records its arguments
# (NUL-separated) and its pid under $FAKE_VANTOR_DIR/calls/<time>-<pid>.*, then sources
# $FAKE_VANTOR_DIR/behaviour.sh, which prints what the test wants and exits with the status it
# wants (0 when it does not exit). Without a behaviour it prints {"success":true}.
dir="${FAKE_VANTOR_DIR:?}"
mkdir -p "$dir/calls"
rec="$dir/calls/$(date +%s%N)-$$"
printf '%s\0' "$@" > "$rec.argv.tmp"
echo $$ > "$rec.pid"
mv "$rec.argv.tmp" "$rec.argv"  # the record is complete once .argv exists
if [[ -s "$dir/behaviour.sh" ]]; then
  source "$dir/behaviour.sh"
  exit 0
fi
echo '{"success":true}'
exit 0
