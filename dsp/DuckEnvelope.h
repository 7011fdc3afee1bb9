#pragma once

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
// The kick's side-chain envelope: a linear rise over the attack from wherever
// it is, then a fall over the release shaped by an exponent (1 linear, 4 a fast
// early drop). Persists across chunks, so a release can span many of them.
struct DuckEnvelope
{
    enum Stage
    {
        Rising = 0,
        Falling = 1,
        Idle = 2
    };

    float gain = 0.0f;
    int stage = Idle;
    float counter = 0.0f;

    void reset() noexcept
    {
        gain = 0.0f;
        stage = Idle;
        counter = 0.0f;
    }

    // Writes n samples into env; triggers are sample offsets in ascending order.
    void render(const int* triggers, int count, float* env, int n, float attackSamples, float releaseSamples,
                float exponent) noexcept
    {
        int next = 0;
        for (int i = 0; i < n; ++i)
        {
            if (next < count && triggers[next] <= i)
            {
                stage = Rising;
                while (next < count && triggers[next] <= i)
                    ++next;
            }
            if (stage == Rising)
            {
                gain += 1.0f / attackSamples;
                if (gain >= 1.0f)
                {
                    gain = 1.0f;
                    stage = Falling;
                    counter = 0.0f;
                }
            }
            else if (stage == Falling)
            {
                counter += 1.0f;
                const float x = counter / releaseSamples;
                if (x >= 1.0f)
                {
                    gain = 0.0f;
                    stage = Idle;
                }
                else
                {
                    gain = std::pow(1.0f - x, exponent);
                }
            }
            env[i] = gain;
        }
    }
};
} // namespace kv::dsp
