# Sourced by the real-host scripts: the processes a case starts in the
# background, each stopped by its PID, and a JACK server of the case's own.
# The caller traps EXIT to call stop_all.

pids=()

# Starts a process in the background and remembers its PID; its output goes
# to the log named first. It reads what the caller reads (a background job
# would read nothing otherwise).
start() {
    local log="$1"
    shift
    "$@" <&0 >"$log" 2>&1 &
    pids+=("$!")
}

stop_all() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    pids=()
}

# start_jack NAME LOG: a JACK server with the dummy backend under a name no
# other run shares, its output in LOG; the clients started after it find it
# through JACK_DEFAULT_SERVER. Fails, showing the log, when it does not come up.
# A client that stalls on a loaded machine (Ardour opening a session) gets
# ten seconds before the server gives up on it, not the default half second.
start_jack() {
    export JACK_DEFAULT_SERVER="korvane-$$-$1"
    start "$2" jackd --no-realtime --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256
    local tries
    for tries in $(seq 1 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the JACK server did not start:" >&2
    cat "$2" >&2
    return 1
}
