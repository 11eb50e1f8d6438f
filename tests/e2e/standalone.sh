#!/usr/bin/env bash
# The standalone application in a real X display (Xvfb) with a real JACK server (dummy
# backend): its window appears, a screenshot is kept, the window is closed as a user
# would, and the application has saved its state into its settings file.
# Usage: standalone.sh APPLICATION XCLOSE WORK_FOLDER
set -u
app=$1
xclose=$2
work=$3/standalone
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait jack_lsp xdotool import

fresh_home
jack_settings

start_display
start_jack
launch_app "$app"
import -window root "$work/screenshot.png" || fail "screenshot failed"
jack_lsp 2>/dev/null | grep -q "Molvane Tindrel\|MolvaneTindrel" || fail "application did not open the JACK device"
close_app

grep -q 'name="filterState"' "$settings" || fail "settings file holds no filterState"
echo "standalone: window shown, connected to JACK, screenshot $work/screenshot.png, state saved"
