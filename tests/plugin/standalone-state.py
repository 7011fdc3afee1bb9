#!/usr/bin/python3
"""Prints attributes of the instance's state that the standalone wrapper
saved in its settings file ("filterState"), on one line, separated by spaces;
exits with 1 when the file holds no state that reads as one.

  standalone-state.py SETTINGS_FILE ATTRIBUTE...
"""

import sys
import xml.etree.ElementTree as ElementTree

# The framework's binary XML block: a magic number, the text's length with its
# closing zero, the text, the zero.
MAGIC = 0x21324356

# The framework's own base64: the data's size, a dot, then six bits a
# character of the data read as one little-endian bit string.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64_decoded(text):
    size, _, chars = text.partition(".")
    bits = 0
    for i, char in enumerate(chars):
        bits |= ALPHABET.index(char) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(settings_file):
    root = ElementTree.parse(settings_file).getroot()
    for value in root.iter("VALUE"):
        if value.get("name") == "filterState":
            block = framework_base64_decoded(value.get("val", ""))
            if len(block) < 9 or int.from_bytes(block[:4], "little") != MAGIC:
                return None
            length = int.from_bytes(block[4:8], "little")
            return ElementTree.fromstring(block[8:8 + length].rstrip(b"\0").decode("utf-8"))
    return None


def main(argv):
    if len(argv) < 3 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    state = saved_state(argv[1])
    if state is None or state.tag != "KorvaneState":
        return 1
    print(" ".join(state.get(name, "") for name in argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
