# shellcheck shell=bash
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

# Whether the process still runs as a child of this script. Bash reaps a
# child as soon as it ends, and on a busy machine its PID soon goes to some
# other process: a PID whose process is not this script's child any more is
# never signalled. A child that has ended but was not waited for yet does not
# run either.
running() {
    local stat state parent
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    # "PID (COMMAND) STATE PARENT ...", the command's name may hold anything.
    read -r state parent _ <<<"${stat##*) }"
    [ "$state" != Z ] && [ "$parent" = "$$" ]
}

# Stops the process started last: TERM, then KILL when it has not gone in
# ten seconds.
stop_newest() {
    [ ${#pids[@]} -gt 0 ] || return 0
    local last=$((${#pids[@]} - 1))
    local pid="${pids[last]}"
    unset 'pids[last]'
    if running "$pid"; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            running "$pid" || break
            sleep 0.1
        done
        if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    wait "$pid" 2>/dev/null || true
}

# Stops them newest first, each before the next: the hosts and tools leave
# their JACK server before it goes. A server stopped under its clients can
# die without taking its name out of JACK's registry of servers, which
# holds eight.
stop_all() {
    while [ ${#pids[@]} -gt 0 ]; do
        stop_newest
    done
}

# start_jack CASE LOG [FRAMES]: a JACK server with the dummy backend, at
# 48 kHz in blocks of FRAMES (256 when not given), its output in LOG; the
# clients started after it find it through JACK_DEFAULT_SERVER.
# Fails, showing the log, when it does not come up. A client that stalls on
# a loaded machine (Ardour opening a session) gets ten seconds before the
# server gives up on it, not the default half second.
#
# JACK's registry of servers holds eight names, and a server that was killed
# leaves its name there until one of the same name starts. So the name is
# one of four, korvane-test-1 to 4, each held by one run at a time through a
# lock file (and by its servers, which inherit the lock): no two runs share
# a server, and what a killed run left is taken up by the next. A run waits
# (up to ten minutes) while four others hold them all. The slot is passed on
# to the scripts a run starts, whose servers come after its own have gone.
start_jack() {
    if [ -z "${jack_slot:-}" ]; then
        local slot
        for _ in $(seq 1 600); do
            for slot in 1 2 3 4; do
                exec {jack_lock}>"${TMPDIR:-/tmp}/korvane-jack-$slot.lock"
                if flock -n "$jack_lock"; then
                    export jack_slot=$slot
                    break 2
                fi
                exec {jack_lock}>&-
            done
            sleep 1
        done
        [ -n "${jack_slot:-}" ] || { echo "four other runs held every JACK server name for ten minutes" >&2; return 1; }
    fi
    export JACK_DEFAULT_SERVER="korvane-test-$jack_slot"
    jack_tools_log="$(dirname "$2")/jack-tools.log"
    start "$2" jackd --no-realtime --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "${3:-256}"
    for _ in $(seq 1 100); do
        jack_tool 10 jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the JACK server ($1) did not start:" >&2
    cat "$2" >&2
    return 1
}

# jack_tool SECONDS COMMAND...: a JACK client tool (jack_lsp, jack_rec,
# jack_transport) with a time limit. A server that hangs under load (one has,
# with jack_lsp waiting on it for good) then fails the call, not the whole
# run, and the hang is written to jack-tools.log beside the server's log.
jack_tool() {
    local seconds="$1"
    shift
    local code=0
    timeout "$seconds" "$@" || code=$?
    [ "$code" -eq 124 ] && echo "JACK server hung: $1 did not return in $seconds s" >>"$jack_tools_log"
    return "$code"
}
