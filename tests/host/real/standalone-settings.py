#!/usr/bin/python3
"""Writes the standalone wrapper's settings file for the JACK window test:
the audio device (JACK, out to the server's system ports) and the state the
application restores when it starts, a set of two patterns:

  pattern 1  the kick on every beat (steps 1, 5, 9, 13 of 16 at 1/16)
  pattern 2  empty

so that a switch from the first to the second is heard as the kick stopping,
and when it stops tells where the switch fell. The tempo is 120 BPM (a beat
is half a second, a bar two); every other parameter has its default (pattern
changes wait for the next bar).

  standalone-settings.py OUT_FILE
"""

import sys

# The framework's binary XML block: a magic number, the text's length with its
# closing zero, the text, the zero.
MAGIC = 0x21324356

STATE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<KorvaneState version="1" setName="Kick Test" category="8" index="-1" userFile=""'
    ' pattern="0" track="0" surface="sec=0;page=0;seq=0;focus=0">'
    '<PARAMS><PARAM id="grv_tempo" value="120"/></PARAMS>'
    '<Patterns>'
    '<Pattern index="1"><Track id="kick" length="16" rate="1/16" steps="0:100;4:100;8:100;12:100"/></Pattern>'
    '</Patterns>'
    '</KorvaneState>'
)

# The framework's own base64: its size, a dot, then six bits a character taken
# from the data read as one little-endian bit string.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars)))


def state_block():
    text = STATE.encode("utf-8") + b"\0"
    return MAGIC.to_bytes(4, "little") + len(text).to_bytes(4, "little") + text


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n')
        out.write('  <VALUE name="audioSetup">\n')
        out.write('    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""'
                  ' audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>\n')
        out.write('  </VALUE>\n')
        out.write('  <VALUE name="filterState" val="%s"/>\n' % framework_base64(state_block()))
        out.write('</PROPERTIES>\n')
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
