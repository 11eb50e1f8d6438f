#!/usr/bin/env bash
# The standalone application in a real X display (Xvfb) with a real JACK server (dummy
# backend): its window appears, a screenshot is kept, the window is closed as a user
# would, and the application has saved its state into its settings file.
# Usage: standalone.sh APPLICATION XCLOSE WORK_FOLDER
set -u
app=$1
xclose=$2
work=$3/standalone
title="Molvane Tindrel"

for tool in Xvfb jackd jack_wait xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./scripts/test installs it)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"             # a fresh settings file in ~/.config
export JACK_DEFAULT_SERVER="molvane-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
settings="$HOME/.config/$title.settings"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }

display=""
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1400x1000x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] && { display=":$n"; break; }
done
[ -n "$display" ] || fail "no free X display"
export DISPLAY=$display
"$xclose" --intern || fail "cannot reach the X display"

jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null || fail "JACK server did not start"

# Point the application at the JACK server, as a user would in its audio settings.
mkdir -p "$HOME/.config"
cat > "$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

"$app" > "$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window=""
for _ in $(seq 150); do
    window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "application exited early"
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled '$title'"
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "application exited after showing its window"

import -window root "$work/screenshot.png" || fail "screenshot failed"
jack_lsp 2>/dev/null | grep -q "$title\|MolvaneTindrel" && echo "standalone: connected to JACK" \
    || fail "application did not open the JACK device"

"$xclose" "$window" || fail "could not ask the window to close"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && fail "application did not quit after its window was closed"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "application exited with status $status"

grep -q 'name="filterState"' "$settings" || fail "settings file holds no filterState"
echo "standalone: window '$title' shown, screenshot $work/screenshot.png, state saved to $settings"
