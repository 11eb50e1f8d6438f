# Shared by the Windows tests, on top of what every end-to-end script shares (../e2e/lib.sh:
# processes kept by PID and stopped on exit, a failure shown with the work folder's logs, a
# missing tool skipping the test): a throw-away Wine prefix and a private X display in the test's
# own work folder. Wine can hang: every call to it has a time limit.
# The caller sets $work.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# On exit, after the processes started here, the prefix's wineserver, with whatever Wine
# started inside it.
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 30 wineserver -k 2>/dev/null
    fi
    wait 2>/dev/null
}

# fresh_prefix: an empty work folder with a new 64-bit Wine prefix in it, its first start done.
# No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
fresh_prefix() {
    rm -rf "$work"
    mkdir -p "$work"
    export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    timeout 180 wine wineboot --init > "$work/wineboot.log" 2>&1 || fail "wineboot did not finish"
    timeout 120 wineserver -w || fail "the new prefix's programs did not end"
    drive_c="$WINEPREFIX/drive_c"
}

# start_wine_display: a private virtual display on the first free number, for the windows Wine
# opens (Wine needs none of the close protocol's atoms that start_display makes).
start_wine_display() {
    local n
    for n in $(seq 150 199); do
        { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
        Xvfb ":$n" -screen 0 1400x1000x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    fail "no free X display"
}

# windows_path PATH: the path as Windows programs in the prefix see it.
windows_path() {
    timeout 60 winepath -w "$1" 2>/dev/null | tr -d '\r'
}

# run_host HOST FOLDERS PARAMETERS PROGRAMS CEILING LOG: the Windows host (WinHost.cpp) on the
# plug-ins in FOLDERS, with a time limit; its output is shown and kept in LOG.
run_host() {
    local host=$1 log=$6 status=0
    timeout -k 10 240 wine "$host" "$2" "$3" "$4" "$5" > "$log" 2>&1 || status=$?
    tr -d '\r' < "$log"
    return "$status"
}
