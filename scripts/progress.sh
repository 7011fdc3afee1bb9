# Long stages say where they are. Sourced by the test command.
#
#   korvane_progress LABEL [--log FILE] [--inputs N] -- COMMAND [ARGUMENT...]
#
# Runs COMMAND with its output (stdout and stderr) passed on, or written to
# FILE alone with --log, and returns its exit code. Whenever 30 s pass without
# a line on the terminal, it prints one: what runs, how far it has come and
# for how long, read from the command's own output: ctest's "Start" and result
# lines, GoogleTest's "[ RUN ]" and result lines, or, for a fuzz target whose
# run is N inputs (--inputs), libFuzzer's "#N" lines.
korvane_progress_every=30

korvane_progress() {
    local label="$1"
    shift
    local log="" inputs=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        case "$1" in
            --log) log="$2"; shift 2 ;;
            --inputs) inputs="$2"; shift 2 ;;
            *) echo "korvane_progress: unknown option $1" >&2; return 2 ;;
        esac
    done
    shift
    # The pipeline's status is the command's whatever the caller's options.
    local status=0
    (
        set -o pipefail
        "$@" 2>&1 </dev/null | korvane_progress_reader "$label" "$log" "$inputs"
    ) || status=$?
    return "$status"
}

# Reads the command's output line by line. A read that waits longer than a
# second returns what it has of a line so far, which is kept for the rest.
korvane_progress_reader() {
    # A pipeline's last part runs in a subshell of its own: a slip in telling
    # the progress must not end it, and with it the command it reads.
    set +e +o pipefail
    local label="$1" log="$2" inputs="$3"
    local start=$SECONDS said=$SECONDS
    local -A running=()
    local finished=0 total="" input=0 line chunk="" partial=""
    [ -n "$log" ] && : >"$log"
    while :; do
        if IFS= read -r -t 1 chunk; then
            line="$partial$chunk"
            partial=""
        elif [ $? -gt 128 ]; then
            partial="$partial$chunk"
            line=""
        else
            line="$partial$chunk"
            [ -z "$line" ] && break
            partial=""
        fi
        if [ -n "$line" ]; then
            if [ -n "$log" ]; then
                printf '%s\n' "$line" >>"$log"
            else
                printf '%s\n' "$line"
                said=$SECONDS
            fi
            # A test is known by its first word: ctest's number, GoogleTest's name.
            if [[ "$line" =~ ^[[:space:]]*Start[[:space:]]+([0-9]+):[[:space:]]+([^ ]+) ]] \
                || [[ "$line" =~ ^\[\ RUN\ +\]\ (([^ ]+)) ]]; then
                running["${BASH_REMATCH[1]}"]="$SECONDS ${BASH_REMATCH[2]}"
            elif [[ "$line" =~ ^[[:space:]]*([0-9]+)/([0-9]+)\ Test\ +#([0-9]+): ]]; then
                finished="${BASH_REMATCH[1]}"
                total="${BASH_REMATCH[2]}"
                unset 'running[${BASH_REMATCH[3]}]'
            elif [[ "$line" =~ ^\[\ +(OK|FAILED|SKIPPED)\ +\]\ ([^ ]+) ]]; then
                finished=$((finished + 1))
                unset 'running[${BASH_REMATCH[2]}]'
            elif [[ "$line" =~ ^\[==========\]\ Running\ ([0-9]+)\ tests? ]]; then
                total="${BASH_REMATCH[1]}"
            elif [[ "$line" =~ ^#([0-9]+)[[:space:]] ]]; then
                input="${BASH_REMATCH[1]}"
            fi
        fi
        if [ $((SECONDS - said)) -ge "$korvane_progress_every" ]; then
            korvane_progress_say
            said=$SECONDS
        fi
    done
}

# The progress line, from the reader's variables.
korvane_progress_say() {
    local now=$SECONDS text
    if [ -n "$inputs" ]; then
        text="$input of $inputs inputs"
    elif [ -n "$total" ]; then
        text="$finished of $total tests done"
    else
        text="running"
    fi
    text="$text, $((now - start)) s so far"
    if [ "${#running[@]}" -gt 0 ]; then
        # The longest-running first, at most three of them.
        local list=""
        local key
        list="$(for key in "${!running[@]}"; do printf '%s\n' "${running[$key]}"; done | sort -n |
            while read -r began name; do printf '%s (%s s), ' "$name" "$((now - began))"; done)"
        list="$(printf '%s' "$list" | cut -d, -f1-3)"
        text="$text; running ${list%, }"
        [ "${#running[@]}" -gt 3 ] && text="$text and $((${#running[@]} - 3)) more"
    fi
    echo "-- $label: $text"
}
