#!/usr/bin/env bash
# The standalone application played end to end on JACK, as a musician plays
# it: on a virtual 1440 x 900 display with a window manager (twm), on a JACK
# server of its own with the dummy backend, with a temporary home whose
# settings choose JACK and hold a set of two patterns, the kick on every beat
# and an empty one, at 120 BPM (standalone-settings.py).
#
#   standalone-jack.sh BUILD_FOLDER
#
# It checks that
#   - the application plays through JACK: its ports are there and connected;
#   - Space held for a second starts the transport once: the kick then comes
#     on every beat without a gap, and the window, still while stopped, moves
#     while playing (the monitor leaves STOPPED, the playhead runs);
#   - Up pressed while the kick plays, a little past the middle of the second
#     bar, switches to the empty pattern at the next bar: the kick sounds on
#     every beat of that bar and stops at the bar line;
#   - the application prints no line of the ALSA library's.
# Pictures, the recording and the application's output are left in
# BUILD_FOLDER/standalone-jack. Every process it starts is stopped by its PID.
set -euo pipefail

# The usage line after a mistake; with --help also what the header above says.
usage() {
    [ -n "${1:-}" ] && echo "standalone-jack.sh: $1" >&2
    echo "usage: standalone-jack.sh BUILD_FOLDER" >&2
    [ -n "${1:-}" ] || awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit 2
}
[ $# -eq 1 ] || usage "one build folder"
case "$1" in --help | -h) usage ;; -*) usage "unknown option: $1" ;; esac
[ -d "$1" ] || usage "no folder $1"
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app="$build/Korvane_artefacts/Release/Standalone/Korvane"
[ -x "$app" ] || { echo "standalone-jack.sh: no standalone application at $app" >&2; exit 1; }
out="$build/standalone-jack"
rm -rf "$out"
mkdir -p "$out/home/.config"
python=/usr/bin/python3

# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$here/processes.sh"
cleanup() {
    stop_all
    rm -rf "${out:?}/home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
    echo "standalone-jack.sh: $*" >&2
    exit 1
}

export HOME="$out/home"
"$python" "$here/standalone-settings.py" "$HOME/.config/Korvane.settings"

start_jack standalone "$out/jackd.log" || fail "no JACK server"

# A display number no other run of this machine uses.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || fail "no free display number"
start "$out/xvfb.log" Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp
export DISPLAY="$display"
for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || fail "the virtual display did not start"
start "$out/twm.log" twm
start "$out/app.log" "$app"

window=""
for _ in $(seq 1 120); do
    window="$(xdotool search --name '^Korvane$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no window named Korvane appeared"

for _ in $(seq 1 100); do
    [ -n "$(jack_tool 10 jack_lsp -c | grep -A1 '^Korvane:out_1$' | grep 'system:playback_1' || true)" ] && break
    sleep 0.1
done
jack_tool 10 jack_lsp -c >"$out/ports.txt" || true
grep -A1 '^Korvane:out_1$' "$out/ports.txt" | grep -q 'system:playback_1' ||
    fail "the application's output is not on JACK (ports: $(tr '\n' ' ' <"$out/ports.txt"))"

# twm gives the keyboard to the window under the pointer: a bare spot of the
# header, where a click would do nothing either.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) 40
sleep 2 # the first paint renders the wall
shot() { import -window "$window" "$out/$1.png"; }
differing() { compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true; }

# Seconds recorded: the two bars to the switch, and room for a key that a
# loaded machine delivers bars late.
recorded=12
shot stopped-1
sleep 0.5
shot stopped-2
jack_tool 30 jack_rec -f "$out/played.wav" -d "$recorded" Korvane:out_1 Korvane:out_2 >/dev/null 2>&1 &
recorder=$!
pids+=("$recorder")
sleep 0.5
started=$(date +%s.%N)
xdotool keydown space
sleep 1
xdotool keyup space
shot playing-1
sleep 0.25
shot playing-2
# A little past the middle of the second bar: the first onset comes about
# 0.1 s after the key, so the press falls near beat 5.5 of the pattern.
now=$(date +%s.%N)
sleep "$(awk -v s="$started" -v n="$now" 'BEGIN { d = 2.85 - (n - s); print (d > 0 ? d : 0) }')"
xdotool key Up
wait "$recorder" || fail "no recording of the application's output"
xdotool key space

[ "$(differing stopped-1 stopped-2)" -eq 0 ] || fail "the stopped window changed by itself"
[ "$(differing stopped-2 playing-1)" -gt 0 ] || fail "the window shows nothing of the transport running"
[ "$(differing playing-1 playing-2)" -gt 0 ] || fail "the playing window stands still"

"$python" "$here/recording.py" times "$out/played.wav" >"$out/onsets.txt"
count=$(wc -l <"$out/onsets.txt")
# The kick on every beat, half a second apart, up to a bar line and none
# after it: whole bars, two of them when the key came at once, more when a
# loaded machine delivered it late, and silence after them to the end of the
# recording. A switch off the bar line leaves a count that is not whole
# bars; no switch, kicks to the end.
awk 'NR > 1 { d = $1 - last; if (d < 0.45 || d > 0.55) bad = 1 } { last = $1 } END { exit bad }' "$out/onsets.txt" ||
    fail "the kick did not come on every beat: $(tr '\n' ' ' <"$out/onsets.txt")"
last=$(tail -n 1 "$out/onsets.txt")
[ "$count" -ge 8 ] && [ $((count % 4)) -eq 0 ] && awk -v l="$last" -v r="$recorded" 'BEGIN { exit !(l < r - 1.5) }' ||
    fail "$count kicks, not whole bars from the second on with silence after them: $(tr '\n' ' ' <"$out/onsets.txt")"
[ "$count" -eq 8 ] || echo "standalone-jack.sh: the switch came $(((count - 8) / 4)) bar(s) late, as the key did"

if grep -q '^ALSA lib' "$out/app.log"; then
    fail "lines of the ALSA library's in $out/app.log"
fi
echo "standalone-jack.sh: played on JACK, started once, switched at the bar (pictures in $out)"
