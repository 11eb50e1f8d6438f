#!/usr/bin/env bash
# The window keeps its size: resized by a user (the X server's own resize, as a window manager
# sends it), then closed, the application saves the editor's size, and the next run opens at it.
# Usage: standalone_size.sh APPLICATION XCLOSE STATETOOL WORK_FOLDER
set -u
app=$1
xclose=$2
statetool=$3
work=$4/standalone_size
source "$(dirname "$0")/lib.sh"
require_tools Xvfb jackd jack_wait xdotool

fresh_home
"$statetool" write "$settings" > /dev/null || fail "could not write the settings file"

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

start_display 1800x1300x24
start_jack
launch_app "$app"
first=$(geometry)
width=${first%x*} height=${first#*x}
# Around the editor (1024 x 680 at first): the window's own frame and title bar.
extra_w=$(( width - 1024 )) extra_h=$(( height - 680 ))
[ "$extra_w" -ge 0 ] && [ "$extra_w" -le 32 ] || fail "the window opened at $first, not around a 1024 x 680 editor"

# 125 %: 1280 x 850, the editor's own proportions.
xdotool windowsize "$window" $(( 1280 + extra_w )) $(( 850 + extra_h ))
sleep 1.5
resized=$(geometry)
[ "$resized" = "$(( 1280 + extra_w ))x$(( 850 + extra_h ))" ] || fail "the window took $resized after a resize to 125 %"
close_app
saved=$("$statetool" size "$settings") || fail "no state saved"
[ "$saved" = 1280x850 ] || fail "the state holds the editor's size $saved, not 1280x850"

launch_app "$app"
again=$(geometry)
[ "$again" = "$resized" ] || fail "the window reopened at $again, not at $resized"
close_app
echo "standalone: resized to $resized, saved as $saved, reopened at $again"
