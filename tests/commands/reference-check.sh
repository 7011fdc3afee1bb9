#!/usr/bin/env bash
# korvane_reference --check passes on a reference it has just written and
# fails (exit 1) on one whose last sample was moved; --blocks passes on a set
# whose output does not depend on the block size.
#
#   reference-check.sh <korvane_reference>
set -euo pipefail
tool="$1"
command -v python3 >/dev/null 2>&1 || { echo "python3 is needed to alter a reference file"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"

"$tool" --write "$work/short.kvref" --start=0 --frames=64 >/dev/null
"$tool" --check "$work/short.kvref" >"$work/check.log" || { cat "$work/check.log"; echo "--check failed on its own file"; exit 1; }

# The file is zlib-packed; its last varint is the residual of the last set's
# last right sample. A residual of 2^20 steps moves that sample far above the
# bound.
python3 - "$work/short.kvref" "$work/moved.kvref" <<'PY'
import sys, zlib
raw = bytearray(zlib.decompress(open(sys.argv[1], 'rb').read()))
start = len(raw) - 1
while raw[start - 1] & 0x80:
    start -= 1
raw[start:] = bytes([0x80, 0x80, 0x80, 0x01])
open(sys.argv[2], 'wb').write(zlib.compress(bytes(raw)))
PY
if "$tool" --check "$work/moved.kvref" >"$work/moved.log"; then
    cat "$work/moved.log"
    echo "--check passed on a reference with a moved sample"
    exit 1
fi
grep -q "1 of 128 sets at or above" "$work/moved.log" || { cat "$work/moved.log"; exit 1; }

"$tool" --blocks --set=0 --frames=600 >"$work/blocks.log" || { cat "$work/blocks.log"; echo "--blocks failed"; exit 1; }
grep -q "^0 sets differ" "$work/blocks.log"
