#!/usr/bin/env bash
# The standalone application ended from outside keeps what the musician did:
# for each signal that ends a program (SIGTERM from a logout or a shutdown,
# SIGINT from Ctrl+C in a terminal, SIGHUP from its terminal closing) it
# starts on a virtual display with an empty home folder, a click selects the
# BASS row (a change the instance's state holds: the surface's section and
# the selected track), the signal comes, and comes again and again until the
# process has ended, and the wrapper's settings must hold a `filterState`
# with that change in it, after a clean exit. Needs only the shell, awk, sed,
# xdotool and ImageMagick beside the virtual display.
#
#   StandaloneSignalTest.sh path/to/Korvane
set -euo pipefail

app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
homes="$(mktemp -d)"
trap 'rm -rf "$homes"' EXIT
export JACK_DEFAULT_SERVER="korvane-signal-no-server-$$"

xvfb-run -a -s '-screen 0 1440x900x24' bash -s "$app" "$homes" "$here" <<'INNER'
set -uo pipefail
app="$1"
homes="$2"
here="$3"

# The BASS row's name box on the panel's 1480 x 920 canvas, in the window:
# the editor sits inside a 4-pixel border under a 26-pixel title bar, scaled
# by 1303 / 1480 (the window's size is checked first).
click_x=59
click_y=248
# A strip across that name box, whose picture changes once the row is selected.
strip=80x16+20+240

strip_picture() {
    import -window "$1" png:- 2>/dev/null | convert - -crop "$strip" +repage -format '%# %[fx:standard_deviation]' info:
}

# Whether the process still runs (not yet a zombie awaiting its wait); read
# without a child process, so that the signals come close together.
running() {
    local state=""
    { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null
    [ -n "$state" ] && [ "$state" != Z ]
}

# One case per signal: its name, and why a program receives it.
cases=(
    "TERM a logout or a shutdown"
    "INT  Ctrl+C in a terminal"
    "HUP  its terminal closed"
)
failed=0
for case in "${cases[@]}"; do
    signal="${case%% *}"
    why="${case#* }"
    why="${why#"${why%%[! ]*}"}"
    home="$homes/$signal"
    mkdir -p "$home"
    fail() {
        echo "SIG$signal ($why): $*"; cat "$home/app.log"; kill -9 "$pid" 2>/dev/null; failed=1
    }
    # A shell's background job, and a program started by nohup, may have
    # these signals ignored; the case needs them as a desktop sends them.
    HOME="$home" env --default-signal=TERM,INT,HUP "$app" >"$home/app.log" 2>&1 &
    pid=$!

    # Polled rather than `search --sync`: a sync search that meets a window
    # closing while the application starts stops with an X error (BadWindow).
    window=""
    for _ in $(seq 1 240); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Korvane$' 2>/dev/null | head -n 1 || true)"
        if [ -n "$window" ]; then
            size="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | awk -F= '/WIDTH|HEIGHT/ { printf "%s ", $2 }')"
            [ "$size" = "1311 844 " ] && break
        fi
        window=""
        sleep 0.25
    done
    [ -n "$window" ] || { fail "no window of 1311 x 844 appeared"; continue; }

    # The row is drawn once the panel is: its picture is no longer one colour.
    before=""
    for _ in $(seq 1 240); do
        read -r before spread <<<"$(strip_picture "$window")"
        awk -v s="${spread:-0}" 'BEGIN { exit !(s > 0.05) }' && break
        before=""
        sleep 0.25
    done
    [ -n "$before" ] || { fail "the BASS row was never drawn"; continue; }
    xdotool mousemove --window "$window" "$click_x" "$click_y" click 1
    selected=0
    for _ in $(seq 1 240); do
        read -r now _ <<<"$(strip_picture "$window")"
        [ "$now" != "$before" ] && { selected=1; break; }
        sleep 0.25
    done
    [ "$selected" -eq 1 ] || { fail "the click did not select the BASS row"; continue; }

    # Signalled until it has ended: every signal after the first arrives while
    # it quits, through the save of its settings.
    kill -s "$signal" "$pid"
    signals=1
    while running "$pid" && [ "$signals" -lt 1000000 ]; do
        kill -s "$signal" "$pid" 2>/dev/null || break
        signals=$((signals + 1))
    done
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || { fail "exit status $status after $signals signals"; continue; }

    settings="$home/.config/Korvane.settings"
    [ -f "$settings" ] || { fail "no $settings"; continue; }
    if ! state="$(awk -f "$here/saved-state.awk" "$settings")" || [[ "$state" != *"<KorvaneState "* ]]; then
        fail "no state in $settings"; continue
    fi
    root="${state#*<KorvaneState }"
    root="${root%%>*}"
    surface="$(sed -n 's/.* surface="\([^"]*\)".*/\1/p' <<<" $root")"
    track="$(sed -n 's/.* track="\([^"]*\)".*/\1/p' <<<" $root")"
    if [ "${surface%%;*}" != "sec=5" ] || [ "$track" != 5 ]; then
        fail "the saved state has surface=\"$surface\" track=\"$track\", not the BASS row"; continue
    fi
    echo "SIG$signal ($why): quit after $signals signals with the BASS row in its saved state"
done
exit "$failed"
INNER
