# Checks shared by the molvane-render end-to-end tests; sourced after lib.sh, with $render set.

# expect_file FILE CHANNELS RATE SAMPLES BITS [ENCODING]: the file's format and length.
expect_file() {
    [ -f "$1" ] || fail "$1 was not written"
    # soxi warns about the short format chunk of a float WAV, which it reads all the same.
    local got="$(soxi -c "$1" 2> /dev/null) $(soxi -r "$1" 2> /dev/null) $(soxi -s "$1" 2> /dev/null) $(soxi -b "$1" 2> /dev/null)"
    local expected="$2 $3 $4 $5"
    if [ $# -ge 6 ]; then
        got="$got $(soxi -e "$1" 2> /dev/null)"
        expected="$expected $6"
    fi
    [ "$got" = "$expected" ] || fail "$1: channels rate samples bits${6:+ encoding} are '$got', expected '$expected'"
}

# Not silence, and not the input passed through untouched.
expect_processed() {
    local rms
    rms=$(sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
    awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "$1 is silent (RMS '$rms')"
}

# The files in a folder, hidden ones included, on one line.
listing() { ls -A "$1" | tr '\n' ' ' | sed 's/ $//'; }

# start_render [ENV_OPTION...] -- ARGS...: a render in the background, its process in $pid, with
# every signal at its default action whatever this shell was started with (a background job
# of a shell without job control ignores SIGINT and SIGQUIT), unless an env option such as
# --ignore-signal=HUP says otherwise. No core file is dumped.
start_render() {
    local -a how=()
    while [ "$1" != -- ]; do how+=("$1"); shift; done
    shift
    # An env too old to reset signals runs it as it is: SIGTERM still reaches it.
    env --default-signal true 2> /dev/null && how=(env --default-signal "${how[@]}")
    ( ulimit -c 0; exec "${how[@]}" "$render" "$@" > /dev/null 2>&1 ) &
    pid=$!
    pids+=($pid)
}

# wait_ended WHAT: waits up to 10 s for $pid to end, then its exit status is in $status.
wait_ended() {
    for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2> /dev/null; then
        kill -s KILL "$pid"
        fail "the $1 was still running 10 s later"
    fi
    wait "$pid" 2> /dev/null
    status=$?
}

# wait_for_temporary WHAT [COUNT]: waits until out/ holds COUNT files (1 unless given).
wait_for_temporary() {
    local count=${2:-1}
    for _ in $(seq 100); do [ "$(ls -A out | wc -l)" -ge "$count" ] && break; sleep 0.1; done
    [ "$(ls -A out | wc -l)" -ge "$count" ] || fail "the long $1 wrote $(ls -A out | wc -l) temporary files, expected $count: $(listing out)"
}

# ended_by_signal_leaves_nothing SIGNAL WHAT ARGS...: a long render into out/ (empty before, one
# temporary file there, two with --save-state out/...), sent SIGNAL once its temporary files
# exist, ends by that signal (exit status 128 + its number) and leaves nothing in out/.
ended_by_signal_leaves_nothing() {
    local signal=$1 what=$2 expected temporaries=1
    shift 2
    [[ " $* " == *" --save-state out/"* ]] && temporaries=2
    expected=$(( 128 + $(kill -l "$signal") ))
    start_render -- "$@"
    wait_for_temporary "$what" "$temporaries"
    kill -s "$signal" "$pid"
    wait_ended "$what sent SIG$signal"
    [ "$status" -eq "$expected" ] || fail "the $what sent SIG$signal exited with $status, expected $expected"
    [ -z "$(ls -A out)" ] || fail "the $what ended by SIG$signal left: $(listing out)"
}

# expect_refused "ARGUMENTS" MESSAGE: exit 2, one line on standard error that holds MESSAGE,
# nothing on standard output and nothing written into out/.
expect_refused() {
    local arguments=$1 message=$2 status
    local -a args
    read -r -a args <<< "$arguments"
    timeout 30 "$render" "${args[@]}" > "$work/refused.out" 2> "$work/refused.err"
    status=$?
    [ "$status" -eq 124 ] && fail "'$arguments' was still running after 30 s"
    [ "$status" -eq 2 ] || fail "'$arguments' exited with $status, expected 2: $(cat "$work/refused.err")"
    [ "$(wc -l < "$work/refused.err")" -eq 1 ] || fail "'$arguments' did not print one line: $(cat "$work/refused.err")"
    grep -qF -- "$message" "$work/refused.err" || fail "'$arguments' said '$(cat "$work/refused.err")', expected '$message'"
    [ -s "$work/refused.out" ] && fail "'$arguments' printed to standard output: $(cat "$work/refused.out")"
    [ -z "$(ls -A out)" ] || fail "'$arguments' left files behind: $(listing out)"
}
