#pragma once

namespace kv::dsp
{
// Below this a decaying envelope is set to 0. Envelopes that shape only a
// side component (a pitch sweep, a noise burst) can outlive their use by
// seconds inside a long hit; left alone they would decay into denormals,
// which cost a hundred times a normal multiply on common processors. At this
// level a pitch envelope moves no frequency by a float's resolution and a
// noise level is far below anything a voice still plays.
inline constexpr float kEnvelopeFlush = 1e-20f;

// One sample of an exponential decay: env *= multiplier, flushed to 0 when tiny.
inline void decayEnvelope(float& envelope, float multiplier) noexcept
{
    envelope *= multiplier;
    if (envelope < kEnvelopeFlush)
        envelope = 0.0f;
}
} // namespace kv::dsp
