#pragma once

#include "dsp/EngineShared.h"
#include "dsp/SnapshotValues.h"
#include "dsp/sequencer/Events.h"

#include <algorithm>
#include <utility>
#include <vector>

// Drives one drum track outside the engine: default settings, hits, and the
// rendered left and right channels collected from the first sample.

namespace kv::test
{
template <typename Track>
struct DrumRig
{
    Track track;
    double rate;
    Snapshot s = dsp::SnapshotSanitiser().defaults();
    std::vector<float> left, right;

    template <typename... Args>
    explicit DrumRig(double sampleRate = 48000.0, Args&&... args) : track(std::forward<Args>(args)...), rate(sampleRate)
    {
        track.prepare(rate);
    }

    DrumRig& set(int index, float v)
    {
        s.values[static_cast<size_t>(index)] = v;
        return *this;
    }

    void hit(float velocity = 1.0f, float pitch = 0.0f, float lengthScale = 1.0f)
    {
        track.trigger({ velocity, pitch, lengthScale }, s);
    }

    // Renders n more samples in blocks of at most `block`.
    void render(int n, int block = 512)
    {
        const size_t at = left.size();
        left.resize(at + static_cast<size_t>(n), 0.0f);
        right.resize(at + static_cast<size_t>(n), 0.0f);
        for (int done = 0; done < n;)
        {
            const int m = std::min(block, n - done);
            track.render(left.data() + at + done, right.data() + at + done, m, s, 120.0);
            done += m;
        }
    }

    // Samples written up to the last one that is not zero.
    int soundingLength() const
    {
        for (size_t i = left.size(); i > 0; --i)
            if (left[i - 1] != 0.0f || right[i - 1] != 0.0f)
                return static_cast<int>(i);
        return 0;
    }
};
} // namespace kv::test
