#pragma once

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"

#include <vector>

// A mono synth track (BASS or SIGNAL) driven directly, its output collected.

namespace kv::test
{
template <typename Track>
struct MonoSynthRig
{
    Track track;
    Snapshot s = dsp::SnapshotSanitiser().defaults();
    std::vector<float> out;
    double rate;

    explicit MonoSynthRig(bool highQuality = false, double sampleRate = 48000.0) : rate(sampleRate)
    {
        track.prepare(sampleRate, 512, highQuality);
    }

    void set(int index, float v) { s.values[static_cast<size_t>(index)] = v; }

    // Renders in engine-sized pieces; both channels carry the same mono signal.
    void render(int n, int piece = 512)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        for (int at = 0; at < n; at += piece)
            track.render(l.data() + at, r.data() + at, std::min(piece, n - at), s);
        out.insert(out.end(), l.begin(), l.end());
    }
};

// The strongest frequency between lo and hi Hz (scanned in steps of `step`) in
// out[from, to).
inline double dominantHz(const std::vector<float>& x, double rate, size_t from, size_t to, double lo, double hi,
                         double step)
{
    double best = 0.0, bestHz = lo;
    for (double hz = lo; hz <= hi; hz += step)
    {
        const double m = magnitudeAt(x, hz, rate, from, to);
        if (m > best)
        {
            best = m;
            bestHz = hz;
        }
    }
    return bestHz;
}

// Level in dB of harmonic h of f0, relative to the fundamental.
inline double harmonicDb(const std::vector<float>& x, double f0, int h, double rate, size_t from, size_t to)
{
    return toDb(magnitudeAt(x, f0 * h, rate, from, to) / magnitudeAt(x, f0, rate, from, to));
}
} // namespace kv::test
