#!/usr/bin/env bash
# Korvane in real Linux hosts that nobody on this project wrote, as a musician
# meets it there: the LV2 in jalv and both formats in Ardour (its headless Lua
# session tool), and the standalone application on JACK. Each case runs on a
# JACK server of its own with the dummy backend, under a name no other run
# shares, with a temporary home that holds the bundles where the hosts look
# for them.
#
#   real-hosts.sh BUILD_FOLDER [CASE...]
#
# Cases (all when none is given):
#   jalv        the host's transport rolls for four seconds, with no
#               timebase master (no tempo) and with one: the pattern plays
#               on to the end (onsets counted in the recording), in a fresh
#               instance each time
#   ardour      the same in Ardour, for the VST3 and the LV2 side by side
#   reopen      Ardour: both formats on preset "ACID - Acid Bath" with three
#               edits, saved, closed and opened again in a second run: every
#               value is back, the plug-ins hold the state that was saved, and
#               the sound is the same as before the save
#   tempo       Ardour across tempo changes, in blocks of 256 and of 1024
#               frames, a session for each map: a change on the bar line,
#               changes inside a block, a ramp over eight bars, a start
#               located past a change, and a change of metre rolled through: the LV2 plays every onset of the
#               VST3 in the same session, within 0.5 ms of it (each onset's
#               lag measured by cross-correlation)
#   standalone  the standalone application on JACK (standalone-jack.sh)
# Every case also fails when a host's output holds a line of the ALSA
# library's. A case whose JACK server failed under it (a loaded machine) runs
# once more. Every process a case starts is stopped by its PID, also when the
# case fails or the run is interrupted. What the hosts printed and played is
# left in BUILD_FOLDER/real-hosts.
set -euo pipefail

# The usage line after a mistake; with --help also what the header above says.
usage() {
    [ -n "${1:-}" ] && echo "real-hosts.sh: $1" >&2
    echo "usage: real-hosts.sh BUILD_FOLDER [jalv|ardour|reopen|tempo|standalone]..." >&2
    [ -n "${1:-}" ] || awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit 2
}
[ $# -ge 1 ] || usage "no build folder"
case "$1" in --help | -h) usage ;; -*) usage "unknown option: $1" ;; esac
[ -d "$1" ] || usage "no folder $1"
build="$(cd "$1" && pwd)"
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(jalv ardour reopen tempo standalone)
for c in "${cases[@]}"; do
    case "$c" in jalv | ardour | reopen | tempo | standalone) ;; *) usage "unknown case: $c" ;; esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
artefacts="$build/Korvane_artefacts/Release"
lv2_bundle="$artefacts/LV2/Korvane.lv2"
vst3_bundle="$artefacts/VST3/Korvane.vst3"
lv2_uri="https://korvane.vessmark.studio/plugins/korvane"
for bundle in "$lv2_bundle" "$vst3_bundle"; do
    [ -e "$bundle" ] || { echo "real-hosts.sh: no plug-in at $bundle" >&2; exit 1; }
done
python=/usr/bin/python3
recording() { "$python" "$here/recording.py" "$@"; }

# What the hosts printed and played is left here; the homes go at the end.
work="$build/real-hosts"
rm -rf "$work"
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$here/processes.sh"
cleanup() {
    stop_all
    rm -rf "$work"/home-*
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits (up to 60 s) until the file holds the text.
wait_for() {
    for _ in $(seq 1 600); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "waited in vain for '$2' in $1:" >&2
    tail -n 20 "$1" >&2
    return 1
}

# The full names of the JACK ports whose names end as given.
ports_ending() {
    jack_tool 10 jack_lsp | grep -E -- "$1\$"
}

# Records for $1 seconds into $2 the two ports ending in "P1" and "P2" of
# each P that follows, in that order: one recording, one channel a port, so
# what several plug-ins play is heard over the same samples.
record() {
    local seconds="$1" file="$2" prefix port ports=()
    shift 2
    for prefix in "$@"; do
        for port in 1 2; do
            ports+=("$(ports_ending "$prefix$port" | head -n 1)")
            [ -n "${ports[-1]}" ] || { echo "no port $prefix$port to record:" >&2; jack_tool 10 jack_lsp >&2; return 1; }
        done
    done
    jack_tool 30 jack_rec -f "$file" -d "$seconds" "${ports[@]}" >/dev/null 2>&1
}

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# No line of the ALSA library's in a host's output.
expect_quiet() {
    local lines
    lines="$(grep -c '^ALSA lib' "$1" || true)"
    [ "$lines" -eq 0 ] || fail "$2 printed $lines lines of the ALSA library's (first: $(grep -m 1 '^ALSA lib' "$1"))"
}

# At least $2 onsets in the recording from one second after its first on:
# the pattern plays on (at 120 BPM the kick alone gives two a second).
expect_plays_on() {
    local count
    count="$(recording onsets "$1" --from 1.0)"
    [ "$count" -ge "$2" ] || fail "$3: $count onsets after the first second of $(recording onsets "$1" --from 0) in all, at least $2 expected"
}

# A home of the case's own with the bundles where Ardour and jalv look.
# A fresh one for every try of a case.
make_home() {
    export HOME="$work/home-$1"
    rm -rf "$HOME"
    mkdir -p "$HOME/.lv2" "$HOME/.vst3"
    # With their times: Ardour takes its scanner's cache only when it is
    # newer than the plug-in, to the second the cache keeps.
    cp -r --preserve=timestamps "$lv2_bundle" "$HOME/.lv2/"
    cp -r --preserve=timestamps "$vst3_bundle" "$HOME/.vst3/"
}

# Ardour reads VST3 plug-ins from the cache its scanner writes.
scan_vst3() {
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Korvane.vst3" \
        >"$work/vst3-scan.log" 2>&1 || { cat "$work/vst3-scan.log" >&2; return 1; }
}

# A fresh jalv each time, the transport rolled with no timebase master (jalv
# then gives no tempo: the set's own tempo counts) and with one (120 BPM).
case_jalv() {
    make_home jalv
    start_jack jalv "$work/jackd-jalv.log"
    local master client
    for master in none jack_transport; do
        client="korvane-jalv-$master"
        rm -f "$work/jalv-commands"
        mkfifo "$work/jalv-commands"
        exec 3<>"$work/jalv-commands" # jalv reads its console from here; open, it waits
        start "$work/jalv-$master.log" timeout 60 env LV2_PATH="$HOME/.lv2" jalv -n "$client" "$lv2_uri" <"$work/jalv-commands"
        for _ in $(seq 1 100); do
            [ -n "$(ports_ending "$client:audio_out_1")" ] && break
            sleep 0.1
        done
        { [ "$master" = none ] || echo master; printf 'locate 0\nplay\n'; } | jack_tool 10 jack_transport >/dev/null
        if record 4 "$work/jalv-$master.wav" "$client:audio_out_"; then
            expect_plays_on "$work/jalv-$master.wav" 6 "jalv with the transport rolling, timebase master: $master"
        else
            fail "no recording of jalv's output (timebase master: $master)"
        fi
        printf 'stop\n' | jack_tool 10 jack_transport >/dev/null
        exec 3>&-
        stop_newest
        expect_quiet "$work/jalv-$master.log" "jalv"
    done
    stop_all
}

# Runs ardour-session.lua in mode $1 on session folder $2 (a log and a JACK
# client name of its own named by $5, else by the mode), recording both
# tracks for $3 seconds from when the transport rolls into $4-VST3.wav and
# $4-LV2.wav, over the same samples. Ardour keeps the session open until the
# recorder has left the server. Further settings for the script come in the
# environment.
run_ardour() {
    local name="${5:-$1}"
    local log="$work/ardour-$name.log" recorded="$work/recorded-$name"
    rm -f "$recorded"
    start "$log" timeout 180 env KORVANE_MODE="$1" KORVANE_SESSION="$2" KORVANE_ROLL_S="$3" \
        KORVANE_CLIENT="ardour-$name" KORVANE_RECORDED="$recorded" ardour7-lua "$here/ardour-session.lua"
    local ardour=$!
    if wait_for "$log" '^ROLLING'; then
        if record "$3" "$4.wav" 'KorvVST3/audio_out ' 'KorvLV2/audio_out '; then
            recording split "$4.wav" "$4-VST3.wav" "$4-LV2.wav" || fail "the recording of both tracks does not split ($1)"
        else
            fail "no recording of the tracks ($1)"
        fi
        for _ in $(seq 1 100); do
            [ -z "$(ports_ending 'jackrec[^:]*:input1')" ] && break
            sleep 0.1
        done
    else
        fail "Ardour ($1) did not roll"
    fi
    touch "$recorded"
    wait "$ardour" || fail "Ardour ($1) failed: $(grep -m 1 '^FAIL' "$log" || tail -n 3 "$log")"
    expect_quiet "$log" "Ardour ($1)"
    # The server takes a moment to let a client go.
    for _ in $(seq 1 100); do
        [ -z "$(ports_ending "^ardour-$name:.*")" ] && break
        sleep 0.1
    done
}

case_ardour() {
    make_home ardour
    scan_vst3
    start_jack ardour "$work/jackd-ardour.log"
    rm -rf "$work/roll" "$work"/roll*.wav
    run_ardour roll "$work/roll" 4 "$work/roll"
    for format in VST3 LV2; do
        [ -f "$work/roll-$format.wav" ] && expect_plays_on "$work/roll-$format.wav" 6 "the $format in Ardour with the transport rolling"
    done
    stop_all
}

# The state the plug-ins hold in a saved session: the VST3's in the session
# file, the LV2's in the state folder the session file names.
states_of() {
    local folder="$1" snapshot="$2"
    recording dump-state "$folder/$snapshot.ardour" >"$work/state-$snapshot-VST3.txt" || return 1
    local dir
    dir="$(grep -o '<lv2 [^>]*state-dir="[^"]*"' "$folder/$snapshot.ardour" | sed 's/.*state-dir="\([^"]*\)".*/\1/' | head -n 1)"
    local ttl
    ttl="$(find "$folder/plugins" -path "*/$dir/state.ttl" | head -n 1)"
    [ -n "$dir" ] && [ -n "$ttl" ] || { echo "no LV2 state for snapshot $snapshot" >&2; return 1; }
    recording dump-state "$ttl" >"$work/state-$snapshot-LV2.txt"
}

case_reopen() {
    make_home reopen
    scan_vst3
    start_jack reopen "$work/jackd-reopen.log"
    local session="$work/reopen/korvane"
    rm -rf "$work/reopen" "$work"/saved*.wav "$work"/reopened*.wav
    mkdir -p "$work/reopen"
    run_ardour save "$session" 4 "$work/saved"
    run_ardour reopen "$session" 4 "$work/reopened"
    stop_all

    # What Ardour shows of the VST3's three edits, before the save and after.
    # (Ardour's controls of an LV2's parameters never take the values the
    # plug-in reports, so what they show says nothing of the plug-in; the
    # README's host notes say so.)
    diff <(grep '^VALUE VST3' "$work/ardour-save.log") <(grep '^VALUE VST3' "$work/ardour-reopen.log") \
        >"$work/values.diff" || fail "Ardour shows other values after reopening: $(tr '\n' ' ' <"$work/values.diff")"
    # What the plug-ins hold: the edits themselves, and after reopening the
    # same state as saved.
    if states_of "$session" korvane && states_of "$session" reopened; then
        for format in VST3 LV2; do
            grep -q '^kick_level 0.2' "$work/state-korvane-$format.txt" || fail "the saved $format state lacks the edit of kick_level"
            diff "$work/state-korvane-$format.txt" "$work/state-reopened-$format.txt" >"$work/state-$format.diff" ||
                fail "the $format holds other values after reopening: $(head -n 6 "$work/state-$format.diff" | tr '\n' ' ')"
        done
    else
        fail "the plug-ins' states are not in the saved session"
    fi
    for format in VST3 LV2; do
        [ -f "$work/saved-$format.wav" ] && [ -f "$work/reopened-$format.wav" ] || continue
        recording same "$work/saved-$format.wav" "$work/reopened-$format.wav" >"$work/same-$format.txt" ||
            fail "the $format sounds different after reopening ($(cat "$work/same-$format.txt"))"
    done
}

# The tempo case's sessions: a name, the JACK block in frames, the tempo map
# (ardour-session.lua's KORVANE_TEMPO_MAP), the quarter note the transport
# starts from, the seconds it rolls and the metres (KORVANE_METRES; 4/4
# throughout when none). At 48 kHz a change at beat 7 of
# 120 BPM falls 64 frames into a block of 256 and of 1024, one at beat 5
# of 100 BPM 640 frames into a block of 1024, and beat 8 of 120 BPM on a
# block's start; the located start lies ten quarter notes past a change on
# the bar line. Rolled through a change to 3/4 at bar 3, the LV2 counts the
# bars before it in 4/4 (the host names bars only in the metre it is in).
tempo_takes=(
    "bar-line 256 0:120,8:90 0 8"
    "in-block 256 0:120,7:90 0 8"
    "ramp 256 0:100~,32:140 0 17"
    "located 256 0:120,8:90 18 5"
    "metre 256 0:120 0 8 8:3/4"
    "in-block 1024 0:120,7:90 0 8"
    "faster 1024 0:100,5:150 0 6"
    "ramp 1024 0:100~,32:140 0 17"
    "located 1024 0:120,8:90 18 5"
)
tempo_most_ms=0.5

# Ardour with a VST3 and an LV2 track over each tempo map: the LV2, which
# hears the host's transport as an LV2 host describes it, plays every onset
# the VST3 plays over the same samples, within tempo_most_ms of it.
case_tempo() {
    make_home tempo
    scan_vst3
    local take name frames map from seconds metres server=""
    for take in "${tempo_takes[@]}"; do
        read -r name frames map from seconds metres <<<"$take"
        if [ "$server" != "$frames" ]; then
            stop_all
            start_jack tempo "$work/jackd-tempo-$frames.log" "$frames"
            server=$frames
        fi
        name="tempo-$name-$frames"
        rm -rf "${work:?}/$name" "$work/$name"*.wav
        KORVANE_TEMPO_MAP=$map KORVANE_START_BEAT=$from KORVANE_METRES=$metres run_ardour tempo "$work/$name" "$seconds" "$work/$name" "$name"
        [ -f "$work/$name-VST3.wav" ] && [ -f "$work/$name-LV2.wav" ] || continue
        expect_plays_on "$work/$name-VST3.wav" $((seconds * 3 / 2)) "the VST3 in $name"
        recording lag "$work/$name-VST3.wav" "$work/$name-LV2.wav" --most "$tempo_most_ms" >"$work/lag-$name.txt" ||
            fail "the LV2 plays otherwise than the VST3 in $name: $(cat "$work/lag-$name.txt")"
        echo "   $name: $(cat "$work/lag-$name.txt")"
    done
    stop_all
}

case_standalone() {
    "$here/standalone-jack.sh" "$build" || fail "the standalone on JACK"
}

# On a loaded machine the JACK server itself may fail under a host: a client
# it gave up on, or its request stream out of step (these are the lines
# jackd and its client library print then). What the case checks is not
# reached, so it runs once more, its first logs kept in first-try-CASE. A
# JACK tool that waited on the server in vain counts as its failure too.
jack_trouble='JACK server hung|JACK HALTED|Failed to register port|No more JACK ports|JackSocketClientChannel read fail|CheckRead error|CheckSize error'
logs_since() {
    find "$work" "$build/standalone-jack" -maxdepth 1 -name '*.log' -newer "$1" 2>/dev/null
}
marker="$work/.case-start"
for c in "${cases[@]}"; do
    echo "-- $c"
    before=$failures
    for try in 1 2; do
        touch "$marker"
        "case_$c"
        stop_all
        [ "$failures" -gt "$before" ] && [ "$try" -eq 1 ] || break
        mapfile -t logs < <(logs_since "$marker")
        [ ${#logs[@]} -gt 0 ] && grep -q -E "$jack_trouble" "${logs[@]}" || break
        mkdir -p "$work/first-try-$c"
        cp "${logs[@]}" "$work/first-try-$c/"
        rm -f "$work/jack-tools.log"
        echo "   the JACK server failed under the hosts ($(grep -h -o -m 1 -E "$jack_trouble" "${logs[@]}" | head -n 1)); once more"
        failures=$before
    done
    [ "$failures" -eq "$before" ] && echo "   passed"
done
rm -f "$marker"
if [ "$failures" -gt 0 ]; then
    echo "real hosts: $failures failure(s); what the hosts printed and played is in $work" >&2
    exit 1
fi
echo "real hosts: all cases passed (logs and recordings in $work)"
