/*
 * Turns a shelf's gain in dB, corner in Hz and sample rate into biquad coefficients; both shelves
 * share their intermediate terms and end by dividing by a0, so Biquad::process() needs no
 * division.
 */
#include "dsp/blocks/Filters.h"

#include "dsp/blocks/Coefficients.h"

#include <cmath>

namespace kv::dsp
{
namespace
{
struct ShelfTerms
{
    float A, cosw, alpha;
};

ShelfTerms shelfTerms(float gainDb, float cornerHz, float sampleRate) noexcept
{
    // Square root of the shelf's linear gain: +12 dB gives 10^0.3, about 2, and the shelf settles
    // at A * A, about 4.
    const float A = std::pow(10.0f, gainDb / 40.0f);
    // The corner must lie between 0 and half the rate, which keeps sin(w0), and so alpha,
    // positive.
    const float w0 = 2.0f * kPi * cornerHz / sampleRate;
    return { A, std::cos(w0), std::sin(w0) / 2.0f * std::sqrt(2.0f) };
}

Biquad::Coefficients normalise(float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

Biquad::Coefficients Biquad::lowShelf(float gainDb, float cornerHz, float sampleRate) noexcept
{
    const auto [A, cosw, alpha] = shelfTerms(gainDb, cornerHz, sampleRate);
    const float root = 2.0f * std::sqrt(A) * alpha;
    // At 0 dB A is 1, so numerator and denominator match and the signal passes unchanged.
    return normalise(A * ((A + 1) - (A - 1) * cosw + root), 2 * A * ((A - 1) - (A + 1) * cosw),
                     A * ((A + 1) - (A - 1) * cosw - root), (A + 1) + (A - 1) * cosw + root,
                     -2 * ((A - 1) + (A + 1) * cosw), (A + 1) + (A - 1) * cosw - root);
}

Biquad::Coefficients Biquad::highShelf(float gainDb, float cornerHz, float sampleRate) noexcept
{
    const auto [A, cosw, alpha] = shelfTerms(gainDb, cornerHz, sampleRate);
    const float root = 2.0f * std::sqrt(A) * alpha;
    // The low shelf with the sign of cosw flipped, which moves the A * A gain from DC to half the
    // rate.
    return normalise(A * ((A + 1) + (A - 1) * cosw + root), -2 * A * ((A - 1) + (A + 1) * cosw),
                     A * ((A + 1) + (A - 1) * cosw - root), (A + 1) - (A - 1) * cosw + root,
                     2 * ((A - 1) - (A + 1) * cosw), (A + 1) - (A - 1) * cosw - root);
}
} // namespace kv::dsp
