#!/usr/bin/env bash
# molvane-render stopped by a signal: every signal that ends a program by default and can be
# caught leaves no temporary file behind, with one output pending, with an output and a saved
# state pending, and in a batch, and the program still ends by that signal. A signal the caller
# ignores (SIGHUP under nohup) or the renderer ignores (SIGPIPE) does not stop the render.
# Usage: render_signals.sh MOLVANE_RENDER WORK_ROOT
set -u
render=$1
work="$2/render_signals"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/render_lib.sh"
require_tools sox env
env --default-signal true 2> /dev/null || { echo "SKIP: env cannot reset signals (coreutils 8.31 or later can)"; exit 77; }

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
cd "$work" || fail "no work folder"

sox -R -n -r 8000 -c 1 in/short.wav synth 0.1 sine 300 || fail "sox could not make in/short.wav"
sox -R -n -r 8000 -c 1 in/other.wav synth 0.1 sine 500 || fail "sox could not make in/other.wav"
# An hour of tail, a sample a block: the render is still running when the signal comes, and
# its file grows slowly.
long=(--tail 3600 --block 1 --set fron=On)

# signal | what | arguments
while IFS='|' read -r signal what arguments; do
    read -r -a args <<< "$arguments"
    ended_by_signal_leaves_nothing "$signal" "$what" "${args[@]}" "${long[@]}"
done <<'TABLE'
HUP|render|in/short.wav out/k.wav
INT|render|in/short.wav out/k.wav
QUIT|render|in/short.wav out/k.wav
TRAP|render|in/short.wav out/k.wav
ABRT|render|in/short.wav out/k.wav
USR1|render|in/short.wav out/k.wav
USR2|render|in/short.wav out/k.wav
ALRM|render|in/short.wav out/k.wav
TERM|render|in/short.wav out/k.wav
STKFLT|render|in/short.wav out/k.wav
XCPU|render|in/short.wav out/k.wav
XFSZ|render|in/short.wav out/k.flac
VTALRM|render|in/short.wav out/k.wav
PROF|render|in/short.wav out/k.wav
IO|render|in/short.wav out/k.wav
PWR|render|in/short.wav out/k.wav
RTMIN|render|in/short.wav out/k.wav
RTMAX|render|in/short.wav out/k.wav
QUIT|render saving its state|in/short.wav out/k.wav --save-state out/k.state
USR1|render saving its state|in/short.wav out/k.wav --save-state out/k.state
ALRM|batch|in/short.wav in/other.wav --out-dir out
TABLE

# ---- an ignored signal leaves the render running; SIGTERM then ends it as usual ----
# how it is started (nohup: with SIGHUP ignored) | signal
while IFS='|' read -r how signal; do
    if [ "$how" = nohup ]; then
        start_render --ignore-signal=HUP -- in/short.wav out/k.wav "${long[@]}"
    else
        start_render -- in/short.wav out/k.wav "${long[@]}"
    fi
    wait_for_temporary "render ($how)"
    kill -s "$signal" "$pid"
    sleep 0.5
    kill -0 "$pid" 2> /dev/null || fail "SIG$signal ($how) ended the render"
    kill -s TERM "$pid"
    wait_ended "render ($how)"
    [ "$status" -eq 143 ] || fail "the render ($how) exited with $status after SIGTERM, expected 143"
    [ -z "$(ls -A out)" ] || fail "the render ($how) left: $(listing out)"
done <<'TABLE'
nohup|HUP
plain|PIPE
TABLE

echo "PASS: molvane-render signals"
