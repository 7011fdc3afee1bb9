#!/usr/bin/python3
"""What a recording made from a host's JACK ports holds, for the real-host
tests: the sound's onsets, and whether two recordings play the same.

  recording.py onsets FILE [--from S] [--to S]
      prints the number of onsets (hits that rise well above what sounded
      just before), counted from S seconds after the first one to T seconds
      after it (default: from 1 s, to the end)
  recording.py times FILE
      prints each onset's time in seconds, one a line
  recording.py same A B
      exit 0 when A and B play the same: the same level in each beat at
      120 BPM, within 1.5 dB. The recordings start a little apart from the
      hosts' transports, so they are first aligned where their levels match
      best (within a second), then compared beat by beat.
  recording.py dump-state SESSION_FILE_OR_TTL
      prints Korvane's parameter values found in an Ardour session file
      (the VST3's state) or an LV2 state.ttl, one "id value" a line

Only the standard library: the tests run on machines with nothing else.
"""

import array
import base64
import math
import re
import struct
import sys
import wave

WINDOW_S = 0.01       # level measured over 10 ms
MIN_LEVEL = 0.01      # RMS below this is silence (-40 dBFS)
RISE = 2.0            # an onset at least doubles the level of the window before
REFRACTORY = 5        # windows: one hit's own attack counts once
BEAT_S = 0.5          # 120 BPM


def levels(path):
    with wave.open(path) as w:
        frames = w.getnframes()
        channels = w.getnchannels()
        width = w.getsampwidth()
        rate = w.getframerate()
        raw = w.readframes(frames)
    if width == 2:
        samples, scale = array.array("h", raw), 32768.0
    elif width == 4:
        samples, scale = array.array("i", raw), 2147483648.0
    else:
        raise SystemExit("%s: %d-byte samples are not read here" % (path, width))
    window = max(1, int(rate * WINDOW_S))
    out = []
    for start in range(0, frames - window + 1, window):
        total = 0.0
        for i in range(start * channels, (start + window) * channels):
            v = samples[i] / scale
            total += v * v
        out.append(math.sqrt(total / (window * channels)))
    return out


def onset_windows(lv):
    found, last, before = [], -REFRACTORY, 0.0
    for i, level in enumerate(lv):
        if level > MIN_LEVEL and level > RISE * before and i - last >= REFRACTORY:
            found.append(i)
            last = i
        before = level
    return found


def decibels(level):
    return 20.0 * math.log10(max(level, 1e-5))


def best_lag(a, b, most):
    """The shift of b against a, in windows, at which their levels in dB
    differ least on average."""
    da, db = [decibels(x) for x in a], [decibels(x) for x in b]
    best, best_cost = 0, None
    for lag in range(-most, most + 1):
        pairs = [(da[i], db[i + lag]) for i in range(len(da)) if 0 <= i + lag < len(db)]
        if len(pairs) < len(da) // 2:
            continue
        cost = sum(abs(x - y) for x, y in pairs) / len(pairs)
        if best_cost is None or cost < best_cost:
            best, best_cost = lag, cost
    return best


def beat_levels(lv, first, beats):
    per_beat = int(BEAT_S / WINDOW_S)
    out = []
    for b in range(beats):
        chunk = lv[first + b * per_beat:first + (b + 1) * per_beat]
        if len(chunk) < per_beat:
            break
        out.append(math.sqrt(sum(x * x for x in chunk) / len(chunk)))
    return out


def framework_base64(text):
    """The bytes of the framework's own base64 text: its size, a dot, then six
    bits a character of one little-endian bit string."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, body = text.partition(".")
    bits = 0
    for i, c in enumerate(body):
        bits |= alphabet.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def korvane_params(text):
    """The PARAM values of the first KorvaneState element in `text`."""
    match = re.search(r"<KorvaneState.*?</KorvaneState>", text, re.S)
    if not match:
        return {}
    return dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]+)"', match.group(0)))


def states_in(data):
    """Every Korvane state block (the framework's binary XML) in `data`."""
    found = []
    for at in [m.start() for m in re.finditer(b"VC2!", data)]:
        (length,) = struct.unpack_from("<i", data, at + 4)
        if 0 < length <= len(data) - at - 8:
            found.append(data[at + 8:at + 8 + length].decode("utf-8", "replace"))
    return found


def dump_state(path):
    with open(path, "rb") as f:
        content = f.read()
    texts = []
    # The session file keeps the VST3's state base64-encoded in <chunk>,
    # and an LV2 state.ttl keeps the plug-in's block in the framework's own
    # base64 in one literal.
    for blob in re.findall(rb"<chunk>([A-Za-z0-9+/=\s]+)</chunk>", content):
        try:
            texts += states_in(base64.b64decode(b"".join(blob.split())))
        except ValueError:
            pass
    for blob in re.findall(rb'"([0-9]+\.[A-Za-z0-9.+]+)"', content):
        try:
            texts += states_in(framework_base64(blob.decode("ascii")))
        except ValueError:
            pass
    for text in texts:
        values = korvane_params(text)
        if values:
            for key in sorted(values):
                print(key, values[key])
            return 0
    print("no Korvane state in %s" % path, file=sys.stderr)
    return 1


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "dump-state":
        return dump_state(argv[2])
    if command in ("onsets", "times"):
        lv = levels(argv[2])
        found = onset_windows(lv)
        if command == "times":
            for i in found:
                print("%.3f" % (i * WINDOW_S))
            return 0
        start, end = 1.0, None
        rest = argv[3:]
        while rest:
            if rest[0] == "--from" and len(rest) > 1:
                start = float(rest[1])
            elif rest[0] == "--to" and len(rest) > 1:
                end = float(rest[1])
            else:
                print(__doc__, file=sys.stderr)
                return 2
            rest = rest[2:]
        if not found:
            print(0)
            return 0
        first = found[0]
        counted = [i for i in found
                   if (i - first) * WINDOW_S >= start and (end is None or (i - first) * WINDOW_S < end)]
        print(len(counted))
        return 0
    if command == "same" and len(argv) == 4:
        a, b = levels(argv[2]), levels(argv[3])
        lag = best_lag(a, b, int(1.0 / WINDOW_S))
        start_a, start_b = max(0, -lag), max(0, lag)
        beats = int(min(len(a) - start_a, len(b) - start_b) * WINDOW_S / BEAT_S)
        la = beat_levels(a, start_a, beats)
        lb = beat_levels(b, start_b, beats)
        worst = 0.0
        for x, y in zip(la, lb):
            if x > MIN_LEVEL or y > MIN_LEVEL:
                worst = max(worst, abs(decibels(x) - decibels(y)))
        print("%d beats aligned %+.2f s apart, largest difference %.2f dB" % (len(la), lag * WINDOW_S, worst))
        return 0 if la and worst <= 1.5 else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
