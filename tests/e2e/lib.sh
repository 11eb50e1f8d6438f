# Shared by the end-to-end scripts: a private X display, a JACK server with its dummy
# backend, and the standalone application started and closed as a user would.
# The caller sets $work and $xclose; everything started here is stopped on exit.

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
    exit 1
}

require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./scripts/test installs it)"; exit 77; }
    done
}

# fresh_home: an empty work folder whose home holds the application's settings file; sets $settings.
fresh_home() {
    rm -rf "$work"
    mkdir -p "$work/home/.config"
    export HOME="$work/home"
    settings="$HOME/.config/Molvane Tindrel.settings"
}

# jack_settings: settings that point the application at the JACK server, as a user would.
jack_settings() {
    cat > "$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
}

# start_display [SCREEN]: a virtual display on the first free number, 1400x1000x24 unless given.
start_display() {
    local n screen=${1:-1400x1000x24}
    for n in $(seq 90 140); do
        { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
        Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            # Without a window manager the close protocol's atoms must exist before the application starts.
            "$xclose" --intern || fail "cannot reach the X display"
            return 0
        fi
    done
    fail "no free X display"
}

start_jack() {
    export JACK_DEFAULT_SERVER="molvane-e2e-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    jack_wait -w -t 10 > /dev/null || fail "JACK server did not start"
}

# launch_app APP: starts it and waits for its window; sets $app_pid and $window.
launch_app() {
    "$1" >> "$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    window=""
    for _ in $(seq 150); do
        window=$(xdotool search --name "^Molvane Tindrel\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "application exited early"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled 'Molvane Tindrel'"
    sleep 2
    kill -0 "$app_pid" 2>/dev/null || fail "application exited after showing its window"
}

# close_app: asks the window to close, as its close button does, and waits for a clean exit.
close_app() {
    "$xclose" "$window" || fail "could not ask the window to close"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$app_pid" 2>/dev/null && fail "application did not quit after its window was closed"
    wait "$app_pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "application exited with status $status"
}

# editor_origin: where the editor (1024 x 680) sits in $window: at the bottom inside an even
# border, below the window's own title bar and any notice. Sets $origin_x and $origin_y.
editor_origin() {
    local size width height border
    size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    width=${size%x*} height=${size#*x}
    border=$(( (width - 1024) / 2 ))
    [ "$border" -ge 0 ] && [ "$border" -le 16 ] || fail "window is $size, too narrow or too wide for the editor"
    origin_x=$border origin_y=$(( height - 680 - border ))
}

# at X Y: the pointer to editor coordinates at the reference size.
at() { xdotool mousemove --window "$window" $(( origin_x + $1 )) $(( origin_y + $2 )); sleep 0.3; }
