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
      best (within a second), then to the sample at the first clear hit,
      then compared beat by beat.
  recording.py split FILE A B
      writes the first two channels of FILE into A and the next two into B
      (one recording of two stereo tracks)
  recording.py alike A B
      exit 0 when A and B, recorded over the same samples, play alike: the
      same onsets (where one rises clearly, the other rises too within
      20 ms) and the same level in every half second, within 2 dB
  recording.py lag A B [--most MS]
      for each clear onset of either recording (recorded over the same
      samples), the lag of B against A where the sound around it matches
      best (cross-correlation, to a sample), and prints the largest; exit 0
      when every onset has its match in the other recording and no lag is
      larger than MS milliseconds (default 0.5)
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


ALIKE_DB = 2.0        # largest level difference of two recordings that play alike
ALIKE_ONSET_S = 0.02  # and of the times of their onsets
# Two recordings are compared at their clear onsets only: a rise to at least
# twice the loudest window of the 30 ms before. A dip in a steady sound and
# the rise after it count as an onset for counting hits, but a
# millisecond between two takes moves where the dip's edges fall in the
# windows, and the other take may barely rise there.
CLEAR_BEFORE = 3
# Where one recording has a clear onset, the other rises at least this much
# from 30 ms before it to its peak from 10 ms before to 20 ms after: two takes
# of one pattern rise by 2.3 or more in both, while a hit that is missing or
# 30 ms away mostly leaves no such rise.
ALIKE_RISE = 1.5
HALF_S = 0.5


def read(path):
    """The interleaved samples of a recording with its channels, rate and
    sample width."""
    with wave.open(path) as w:
        frames = w.getnframes()
        channels = w.getnchannels()
        width = w.getsampwidth()
        rate = w.getframerate()
        raw = w.readframes(frames)
    if width == 2:
        samples = array.array("h", raw)
    elif width == 4:
        samples = array.array("i", raw)
    else:
        raise SystemExit("%s: %d-byte samples are not read here" % (path, width))
    return samples, channels, rate, width


def levels(path, skip_s=0.0):
    """The level of each 10 ms window, the first from `skip_s` on."""
    samples, channels, rate, width = read(path)
    scale = 32768.0 if width == 2 else 2147483648.0
    frames = len(samples) // channels
    window = max(1, int(rate * WINDOW_S))
    out = []
    for start in range(int(skip_s * rate), frames - window + 1, window):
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


def beat_levels(lv, first, beats, beat_s=BEAT_S):
    per_beat = int(beat_s / WINDOW_S)
    out = []
    for b in range(beats):
        chunk = lv[first + b * per_beat:first + (b + 1) * per_beat]
        if len(chunk) < per_beat:
            break
        out.append(math.sqrt(sum(x * x for x in chunk) / len(chunk)))
    return out


def split(path, first, second):
    samples, channels, rate, width = read(path)
    if channels != 4:
        print("%s has %d channels, not two stereo tracks" % (path, channels), file=sys.stderr)
        return 1
    for out, channel in ((first, 0), (second, 2)):
        pair = array.array(samples.typecode, [0]) * (len(samples) // 2)
        pair[0::2] = samples[channel::4]
        pair[1::2] = samples[channel + 1::4]
        with wave.open(out, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(width)
            w.setframerate(rate)
            w.writeframes(pair.tobytes())
    return 0


def clear_onset_windows(lv):
    found, last = [], -REFRACTORY
    for i, level in enumerate(lv):
        before = max(lv[max(0, i - CLEAR_BEFORE):i], default=0.0)
        if level > MIN_LEVEL and level > RISE * before and i - last >= REFRACTORY:
            found.append(i)
            last = i
    return found


def unmatched(onsets, lv):
    """The onset windows near which the levels `lv` of the other recording
    do not rise."""
    span = int(round(ALIKE_ONSET_S / WINDOW_S))

    def rises(i):
        # As for onsets, the first window rises from silence.
        before = min(lv[max(0, i - CLEAR_BEFORE):i], default=0.0)
        peak = max(lv[max(0, i - 1):i + span + 1], default=0.0)
        return peak > MIN_LEVEL and peak > ALIKE_RISE * before

    return [i for i in onsets if not rises(i)]


def alike(path_a, path_b):
    a, b = levels(path_a), levels(path_b)
    halves = int(min(len(a), len(b)) * WINDOW_S / HALF_S)
    la, lb = beat_levels(a, 0, halves, HALF_S), beat_levels(b, 0, halves, HALF_S)
    worst, worst_at = 0.0, 0.0
    for i, (x, y) in enumerate(zip(la, lb)):
        if (x > MIN_LEVEL or y > MIN_LEVEL) and abs(decibels(x) - decibels(y)) > worst:
            worst, worst_at = abs(decibels(x) - decibels(y)), i * HALF_S
    oa, ob = clear_onset_windows(a), clear_onset_windows(b)
    lone = sorted(unmatched(oa, b) + unmatched(ob, a))
    print("%d and %d clear onsets, %d of them with no rise of the other recording near (first at %s); "
          "%d half seconds, largest difference %.2f dB (at %.1f s)"
          % (len(oa), len(ob), len(lone), "%.2f s" % (lone[0] * WINDOW_S) if lone else "-", len(la), worst, worst_at))
    return 0 if la and oa and not lone and worst <= ALIKE_DB else 1


LAG_SEARCH_S = 0.05   # the other take's hit is looked for this far either side
LAG_BEFORE_S = 0.002  # the sound compared: from shortly before the onset window
LAG_AFTER_S = 0.03    # to well into the hit
LAG_STEP_S = 0.001    # first to a millisecond, over the level, then to a sample
LAG_MATCH = 0.9       # correlation of one hit with itself moved in time (a wrong
                      # or missing hit stays far below)
LAG_PHASES = 4        # a hit rising across two windows is clear in windows
                      # placed otherwise: onsets are looked for with the
                      # windows moved on by a quarter window at a time


def mono(path):
    samples, channels, rate, width = read(path)
    scale = 32768.0 if width == 2 else 2147483648.0
    frames = len(samples) // channels
    return [sum(samples[f * channels:(f + 1) * channels]) / (channels * scale) for f in range(frames)], rate


def correlation(a, b, at_a, at_b, n):
    """Normalised correlation of n samples of a from at_a and of b from at_b
    (0 where either runs out)."""
    if at_a < 0 or at_b < 0 or at_a + n > len(a) or at_b + n > len(b):
        return 0.0
    xs, ys = a[at_a:at_a + n], b[at_b:at_b + n]
    dot = sum(x * y for x, y in zip(xs, ys))
    norm = math.sqrt(sum(x * x for x in xs) * sum(y * y for y in ys))
    return dot / norm if norm > 0.0 else 0.0


def onset_lag(a, b, rate, start):
    """The lag in samples of b against a, for the hit of a at sample `start`,
    and how well the two match there."""
    n = int((LAG_BEFORE_S + LAG_AFTER_S + WINDOW_S) * rate)
    at = start - int(LAG_BEFORE_S * rate)
    step = int(LAG_STEP_S * rate)
    most = int(LAG_SEARCH_S * rate)
    # First over the level of each millisecond, then sample by sample.
    env_a = [sum(abs(v) for v in a[i:i + step]) for i in range(max(0, at - most), at + n + most, step)]
    env_b = [sum(abs(v) for v in b[i:i + step]) for i in range(max(0, at - most), at + n + most, step)]
    origin = (at - max(0, at - most)) // step
    coarse = max(range(-most // step, most // step + 1),
                 key=lambda k: correlation(env_a, env_b, origin, origin + k, n // step))
    near = range(coarse * step - 2 * step, coarse * step + 2 * step + 1)
    scores = {lag: correlation(a, b, at, at + lag, n) for lag in near}
    best = max(scores, key=scores.get)
    return best, scores[best]


def lags(path_a, path_b, most_ms):
    a, rate = mono(path_a)
    b, _ = mono(path_b)
    window = int(rate * WINDOW_S)
    # Onsets whose sound and search span lie inside both recordings; the
    # first window of a recording started while the host plays rises from
    # nothing.
    margin = int((LAG_SEARCH_S + LAG_BEFORE_S + LAG_STEP_S) * rate)
    span = int((LAG_BEFORE_S + LAG_AFTER_S + WINDOW_S + LAG_SEARCH_S + LAG_STEP_S) * rate)
    def onsets(path):
        found = []
        for phase in range(LAG_PHASES):
            skip = phase * window // LAG_PHASES
            found += [skip + i * window for i in clear_onset_windows(levels(path, skip / rate))]
        kept = []
        for at in sorted(found):
            if not kept or at - kept[-1] >= REFRACTORY * window:
                kept.append(at)
        return [at for at in kept if at >= margin and at + span <= min(len(a), len(b))]

    results = []  # (time, lag of b against a in samples, match)
    for at in onsets(path_a):
        found, match = onset_lag(a, b, rate, at)
        results.append((at / rate, found, match))
    for at in onsets(path_b):
        found, match = onset_lag(b, a, rate, at)
        results.append((at / rate, -found, match))
    matched = [r for r in results if r[2] >= LAG_MATCH]
    lone = sorted(r[0] for r in results if r[2] < LAG_MATCH)
    worst = max(matched, key=lambda r: abs(r[1]), default=(0.0, 0, 1.0))
    lags_ms = sorted(r[1] * 1000.0 / rate for r in matched)
    median = lags_ms[len(lags_ms) // 2] if lags_ms else 0.0
    print("%d onsets, %d of them with no match in the other recording (first at %s); "
          "lag of the second against the first: median %+.3f ms, largest %+.3f ms (at %.2f s)"
          % (len(results), len(lone), "%.2f s" % lone[0] if lone else "-", median,
             worst[1] * 1000.0 / rate, worst[0]))
    return 0 if results and not lone and abs(worst[1]) * 1000.0 / rate <= most_ms else 1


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


def same(path_a, path_b):
    """Whether two takes started apart play the same, beat by beat. Aligned
    to a window only, a take up to 5 ms off the other puts the edge of a hit
    into another beat and moves that beat's level by up to 1.5 dB; so the
    window's alignment is taken to the sample at the first clear hit."""
    a, b = levels(path_a), levels(path_b)
    lag = best_lag(a, b, int(1.0 / WINDOW_S))
    ma, rate = mono(path_a)
    mb, _ = mono(path_b)
    window = int(rate * WINDOW_S)
    coarse = lag * window
    shifted = mb[coarse:] if coarse >= 0 else [0.0] * -coarse + mb
    margin = int((LAG_SEARCH_S + LAG_BEFORE_S + LAG_STEP_S) * rate)
    span = int((LAG_BEFORE_S + LAG_AFTER_S + WINDOW_S + LAG_SEARCH_S + LAG_STEP_S) * rate)
    fine = 0
    for i in clear_onset_windows(a):
        at = i * window
        if at >= margin and at + span <= min(len(ma), len(shifted)):
            found, match = onset_lag(ma, shifted, rate, at)
            fine = found if match >= LAG_MATCH else 0
            break
    total = coarse + fine
    a, b = levels(path_a, max(0, -total) / rate), levels(path_b, max(0, total) / rate)
    beats = int(min(len(a), len(b)) * WINDOW_S / BEAT_S)
    la, lb = beat_levels(a, 0, beats), beat_levels(b, 0, beats)
    worst = 0.0
    for x, y in zip(la, lb):
        if x > MIN_LEVEL or y > MIN_LEVEL:
            worst = max(worst, abs(decibels(x) - decibels(y)))
    print("%d beats aligned %+.4f s apart, largest difference %.2f dB" % (len(la), total / rate, worst))
    return 0 if la and worst <= 1.5 else 1


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "dump-state":
        return dump_state(argv[2])
    if command == "split" and len(argv) == 5:
        return split(argv[2], argv[3], argv[4])
    if command == "alike" and len(argv) == 4:
        return alike(argv[2], argv[3])
    if command == "lag" and len(argv) in (4, 6) and (len(argv) == 4 or argv[4] == "--most"):
        return lags(argv[2], argv[3], float(argv[5]) if len(argv) == 6 else 0.5)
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
        return same(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
