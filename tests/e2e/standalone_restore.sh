#!/usr/bin/env bash
# The standalone application comes back as it was left: a state with changed parameters,
# a non-default route and two stored scenes survives two runs, each ended by closing the window.
# Usage: standalone_restore.sh APPLICATION XCLOSE STATETOOL WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
work=$4/standalone_restore
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool

fresh_home

"$statetool" write "$settings" > "$work/expected.txt" || fail "could not write the settings file"
grep -q '^Granule Size=401 ms$' "$work/expected.txt" || fail "the written state is not the one intended"

start_display
start_jack
for run in 1 2; do
    launch_app "$app"
    close_app
    "$statetool" read "$settings" > "$work/after-run-$run.txt" || fail "no state saved after run $run"
    diff -u "$work/expected.txt" "$work/after-run-$run.txt" > "$work/diff-$run.txt" \
        || { cat "$work/diff-$run.txt"; fail "state changed across run $run"; }
done
echo "standalone: parameters, route and scenes restored across two restarts"
