#!/usr/bin/env bash
# Starts the standalone application under a virtual X server with an empty
# home folder and no audio device, waits for its window, lets it run, then
# asks it to quit and checks that it shuts down cleanly. With no JACK server
# to find (a server name nobody uses), libjack's own lines must not reach the
# terminal; the program says once that no server runs.
#
#   StandaloneSmokeTest.sh path/to/Korvane [--hostile-files]
#
# With --hostile-files every file the application reads at start is a FIFO
# that nobody writes (an open of one waits for ever): the window must show
# all the same. What the application only reads stays as it was; its own
# settings and owner files it may rewrite as the regular files they are.
#
# The quit request is SIGINT, which the application turns into its own quit
# request (the same path as closing the window): the wrapper stores its
# window position and the instance's state, and the processor is deleted.
set -euo pipefail

app="$1"
hostile="${2:-}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export JACK_DEFAULT_SERVER="korvane-smoke-no-server-$$"

fifos=(
    "$HOME/.config/Korvane.settings"
    "$HOME/.config/user-dirs.dirs"
    "$HOME/.config/Application Support/Vessmark Studio/Korvane/settings.xml"
    "$HOME/.config/Application Support/Vessmark Studio/Tamberk Controller/owner.txt"
    "$HOME/Documents/Vessmark Studio/Korvane/User Sets/Hostile.kvset"
)
if [ "$hostile" = "--hostile-files" ]; then
    for fifo in "${fifos[@]}"; do
        mkdir -p "$(dirname "$fifo")"
        mkfifo "$fifo"
    done
fi

xvfb-run -a -s '-screen 0 1440x900x24' bash -s "$app" <<'INNER'
set -uo pipefail
app="$1"
"$app" >"$HOME/app.log" 2>&1 &
pid=$!

# Polled rather than `search --sync`: a sync search that meets a window
# closing while the application starts stops with an X error (BadWindow).
window=""
for _ in $(seq 1 120); do
    window="$(xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.25
done
if [ -z "$window" ]; then
    echo "no visible Korvane window"; cat "$HOME/app.log"; kill -9 "$pid"; exit 1
fi
if ! xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then
    echo "the window is not viewable"; kill -9 "$pid"; exit 1
fi

# It keeps running without an audio device.
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application ended on its own"; cat "$HOME/app.log"; exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within 20 s"; kill -9 "$pid"; exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "exit status $status"; cat "$HOME/app.log"; exit 1
fi
INNER

if grep -E "Cannot connect to server|jack server is not running|JackShmReadWritePtr" "$HOME/app.log"; then
    echo "libjack's lines reached the terminal"; exit 1
fi
# Said once where the library is there to ask, not at all where it is not.
told=0
if ldconfig -p 2>/dev/null | grep 'libjack\.so\.0' >/dev/null; then
    told=1
fi
if [ "$(grep -c "no JACK server is running" "$HOME/app.log")" -ne "$told" ]; then
    echo "expected $told line(s) saying that no JACK server runs:"; cat "$HOME/app.log"; exit 1
fi

if [ "$hostile" = "--hostile-files" ]; then
    for fifo in "${fifos[@]:0:2}" "${fifos[4]}"; do
        [ -p "$fifo" ] || { echo "$fifo is no longer the FIFO it was"; exit 1; }
    done
    for own in "${fifos[@]:2:2}"; do
        [ -p "$own" ] || [ -f "$own" ] || [ ! -e "$own" ] || { echo "$own is neither the FIFO, a file nor gone"; exit 1; }
    done
    echo "standalone application started past a FIFO behind every file it reads, showed its window and quit cleanly"
    exit 0
fi

# The wrapper writes its window position only on its way out.
if ! grep -q 'name="windowX"' "$HOME/.config/Korvane.settings"; then
    echo "the wrapper did not store its settings on quit"; exit 1
fi
echo "standalone application started, showed its window and quit cleanly"
