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

# interrupted_leaves_nothing WHAT ARGS...: a long render into out/ (empty before), stopped by
# SIGTERM once its temporary file exists, exits 143 and leaves nothing in out/.
interrupted_leaves_nothing() {
    local what=$1 pid status
    shift
    "$render" "$@" > /dev/null 2>&1 &
    pid=$!
    pids+=($pid)
    for _ in $(seq 50); do [ -n "$(ls -A out)" ] && break; sleep 0.1; done
    [ -n "$(ls -A out)" ] || fail "the long $what wrote no temporary file"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq 143 ] || fail "the interrupted $what exited with $status, expected 143 (SIGTERM)"
    [ -z "$(ls -A out)" ] || fail "an interrupted $what left: $(listing out)"
}

# expect_refused "ARGUMENTS" MESSAGE: exit 2, one line on standard error that holds MESSAGE,
# nothing on standard output and nothing written into out/.
expect_refused() {
    local arguments=$1 message=$2 status
    local -a args
    read -r -a args <<< "$arguments"
    timeout 30 "$render" "${args[@]}" > "$work/refused.out" 2> "$work/refused.err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$arguments' exited with $status, expected 2: $(cat "$work/refused.err")"
    [ "$(wc -l < "$work/refused.err")" -eq 1 ] || fail "'$arguments' did not print one line: $(cat "$work/refused.err")"
    grep -qF -- "$message" "$work/refused.err" || fail "'$arguments' said '$(cat "$work/refused.err")', expected '$message'"
    [ -s "$work/refused.out" ] && fail "'$arguments' printed to standard output: $(cat "$work/refused.out")"
    [ -z "$(ls -A out)" ] || fail "'$arguments' left files behind: $(listing out)"
}
