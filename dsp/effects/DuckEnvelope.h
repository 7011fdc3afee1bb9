#pragma once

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
    // (In Mixer.cpp: the fall runs four samples at a time.)
    void render(const int* triggers, int count, float* env, int n, float attackSamples, float releaseSamples,
                float exponent) noexcept;

private:
    // The falling samples from env[i] up to env[end] (no trigger among them);
    // idle from where the release ends.
    void fall(float* env, int i, int end, float releaseSamples, float exponent) noexcept;
};
} // namespace kv::dsp
