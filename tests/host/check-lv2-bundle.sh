#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv, the library Linux hosts read LV2
# metadata with, independently of the framework that wrote it, and checks that
# it finds exactly this plug-in, as an instrument with its maker, its editor,
# the 128 factory sets as presets, MIDI and time input, latency, and one
# stereo output. Every Turtle file must also parse strictly on its own
# (serdi), neither reader may print a warning or an error, and the validator
# of the LV2 project (lv2_validate, against the installed LV2
# vocabulary) must find no error in the bundle.
#
#   check-lv2-bundle.sh <bundle folder> <plug-in URI> [<folder of LV2 vocabulary bundles>]
#
# The vocabulary bundles (lv2core and its extensions, as installed beside
# any LV2 host) let lilv name the plug-in's class.
set -euo pipefail

usage() {
    [ -n "${1:-}" ] && echo "check-lv2-bundle.sh: $1" >&2
    echo "usage: tests/host/check-lv2-bundle.sh <bundle folder> <plug-in URI> [<folder of LV2 vocabulary bundles>]" >&2
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit 2
}

# Before the tools are looked for, so that the usage shows without them.
for arg in "$@"; do
    case "$arg" in
        --help | -h) usage ;;
        -*) usage "unknown option: $arg" ;;
    esac
done
[ $# -ge 2 ] && [ $# -le 3 ] || usage "takes two or three arguments, not $#"

bundle="$1"
uri="$2"
specs="${3:-}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in lv2ls lv2info serdi lv2_validate sord_validate; do
    command -v "$tool" >/dev/null \
        || fail "$tool is missing (Debian packages lilv-utils, serdi, lv2-dev and sordi; scripts/deps.sh installs them)"
done
[ -d "$bundle" ] || fail "no LV2 bundle at $bundle"
for file in manifest.ttl dsp.ttl; do
    [ -f "$bundle/$file" ] || fail "$bundle has no $file"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Nothing but this bundle (and the vocabulary bundles) is on lilv's path.
mkdir "$work/plugins" "$work/home"
ln -s "$(cd "$bundle" && pwd)" "$work/plugins/$(basename "$bundle")"
export HOME="$work/home"
export LV2_PATH="$work/plugins${specs:+:$specs}"

# Strict Turtle syntax, file by file.
for ttl in "$bundle"/*.ttl; do
    if ! serdi -i turtle -o ntriples "$ttl" >"$work/$(basename "$ttl").nt" 2>"$work/serdi.err" || [ -s "$work/serdi.err" ]; then
        cat "$work/serdi.err" >&2
        fail "$(basename "$ttl") does not parse"
    fi
done

# The validator checks every statement against the vocabulary's classes,
# domains and ranges (it names each one it skips on stderr).
if ! lv2_validate "$bundle"/*.ttl >"$work/validate.out" 2>"$work/validate.err" \
    || ! grep -q '^Found 0 errors' "$work/validate.out"; then
    grep -v '^Skipping file' "$work/validate.err" | head -n 40 >&2 || true
    fail "lv2_validate finds errors in the bundle: $(grep '^Found' "$work/validate.out" || echo 'it ended early')"
fi

lv2ls >"$work/ls.out" 2>"$work/ls.err" || fail "lv2ls failed: $(cat "$work/ls.err")"
[ ! -s "$work/ls.err" ] || fail "lilv reports while listing: $(cat "$work/ls.err")"
[ "$(cat "$work/ls.out")" = "$uri" ] || fail "lv2ls lists '$(cat "$work/ls.out")', not '$uri' alone"

lv2info "$uri" >"$work/info.out" 2>"$work/info.err" || fail "lv2info failed: $(cat "$work/info.err")"
[ ! -s "$work/info.err" ] || fail "lilv reports while reading the plug-in: $(cat "$work/info.err")"
info="$work/info.out"
cat "$info"

expect() {
    grep -Eq "$1" "$info" || fail "lv2info shows no line matching '$1'"
}
expect '^\s+Name:\s+Korvane$'
expect '^\s+Author:\s+Vessmark Studio$'
if [ -n "$specs" ]; then
    expect '^\s+Class:\s+Instrument Plugin$'
fi
expect '^\s+Has latency:\s+yes'
expect '^\s+Class:\s+http://lv2plug.in/ns/extensions/ui#X11UI$'
expect '^\s+Extension Data:\s+http://lv2plug.in/ns/ext/state#interface$'

# The plug-in's and the editor's library, as lilv resolves them.
grep -Eo 'Binary:\s+file://\S+' "$info" | sed -E 's|Binary:\s+file://||' | sort -u >"$work/binaries"
[ -s "$work/binaries" ] || fail "lv2info names no library"
while read -r binary; do
    path="$(printf '%b' "${binary//%/\\x}")"
    [ -f "$path" ] || fail "the library $path is missing"
done <"$work/binaries"

# The presets are listed one a line between "Presets:" and the first port.
presets="$(awk '/^\tPresets:/ { on = 1; next } /^\tPort 0:/ { on = 0 } on && NF' "$info" | wc -l)"
[ "$presets" -eq 128 ] || fail "$presets presets, not the 128 factory sets"

# One port description per paragraph: its types, then symbol and name.
ports() {
    awk -v RS= -v want="$1" '/^\tPort [0-9]+:/ && index($0, want) { n++ } END { print n + 0 }' "$info"
}
audio_out="$(ports "lv2core#AudioPort")"
[ "$audio_out" -eq 2 ] || fail "$audio_out audio ports, not one stereo output"
awk -v RS= '/lv2core#AudioPort/ && /lv2core#InputPort/ { exit 1 }' "$info" || fail "an audio input port"
grep -Eq 'Designation:\s+http://lv2plug.in/ns/ext/port-groups#left' "$info" || fail "no left output"
grep -Eq 'Designation:\s+http://lv2plug.in/ns/ext/port-groups#right' "$info" || fail "no right output"
awk -v RS= '/atom#AtomPort/ && /lv2core#InputPort/ && /Designation:[ \t]+http:\/\/lv2plug.in\/ns\/lv2core#control/ { found = 1 } END { exit ! found }' "$info" \
    || fail "no atom input for MIDI and the host's parameters"

# What the atom input takes: MIDI and the host's transport.
supports() {
    grep -q "<http://lv2plug.in/ns/ext/atom#supports> <$1>" "$work/dsp.ttl.nt" || fail "the input does not take $1"
}
supports "http://lv2plug.in/ns/ext/midi#MidiEvent"
supports "http://lv2plug.in/ns/ext/time#Position"

# The 257 parameters, each one the host may read and write.
count() {
    grep -c "$1" "$work/dsp.ttl.nt" || true
}
parameters="$(count "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Parameter>")"
[ "$parameters" -eq 257 ] || fail "$parameters parameters, not 257"
for access in writable readable; do
    n="$(count "<$uri> <http://lv2plug.in/ns/ext/patch#$access>")"
    [ "$n" -eq 257 ] || fail "$n parameters $access, not 257"
done
echo "The LV2 bundle reads as it should."
