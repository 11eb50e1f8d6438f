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

rm -rf "$work"
mkdir -p "$work/home/.config"
export HOME="$work/home"             # a fresh settings file in ~/.config
settings="$HOME/.config/Molvane Tindrel.settings"

# Point the application at the JACK server, as a user would in its audio settings.
cat > "$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

start_display
start_jack
launch_app "$app"
import -window root "$work/screenshot.png" || fail "screenshot failed"
jack_lsp 2>/dev/null | grep -q "Molvane Tindrel\|MolvaneTindrel" || fail "application did not open the JACK device"
close_app

grep -q 'name="filterState"' "$settings" || fail "settings file holds no filterState"
echo "standalone: window shown, connected to JACK, screenshot $work/screenshot.png, state saved"
