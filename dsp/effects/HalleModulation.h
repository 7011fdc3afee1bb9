#pragma once

#include "dsp/blocks/WideLanes.h"

#include <array>
#include <cmath>

namespace kv::dsp
{
// The Halle's eight slow line modulators: each a (cos, sin) pair turned by a
// fixed rotation every sample, which costs four multiplies instead of a sine.
// In float the rotation is never exactly unit length, so the pair's magnitude
// creeps every sample; after an hour or so the sines would be far from +-1 and
// the modulated reads would leave their lines. renormalise() pulls every pair
// back onto the unit circle; the Halle calls it every 64 samples it runs.
class HalleModulation
{
public:
    static constexpr int kLines = 8;
    // Rates in Hz, one per line: slow and mutually unrelated so the lines never
    // move together.
    static constexpr float kRatesHz[kLines] = { 0.11f, 0.17f, 0.23f, 0.29f, 0.37f, 0.43f, 0.53f, 0.61f };
    // Starting phases are spread by this many radians from line to line.
    static constexpr float kPhaseSpread = 0.79f;

    // Message thread: the per-sample rotations for the rate.
    void prepare(float sampleRate) noexcept
    {
        for (int i = 0; i < kLines; ++i)
        {
            const double angle = 2.0 * 3.14159265358979323846 * kRatesHz[i] / sampleRate;
            rotCos[static_cast<size_t>(i)] = static_cast<float>(std::cos(angle));
            rotSin[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
        }
    }

    void reset() noexcept
    {
        for (int i = 0; i < kLines; ++i)
        {
            const double phase = static_cast<double>(kPhaseSpread) * i;
            cosine[static_cast<size_t>(i)] = static_cast<float>(std::cos(phase));
            sine[static_cast<size_t>(i)] = static_cast<float>(std::sin(phase));
        }
    }

    // The eight oscillators carried through a run of samples in registers:
    // take them with running(), step() them sample by sample, and put them
    // back with keep().
    struct Running
    {
        lanes::F8 cosine, sine, rotCos, rotSin;

        void step() noexcept
        {
            const lanes::F8 c = cosine;
            cosine = c * rotCos - sine * rotSin;
            sine = c * rotSin + sine * rotCos;
        }
    };

    Running running() const noexcept
    {
        return { lanes::load8(cosine.data()), lanes::load8(sine.data()),
                 lanes::load8(rotCos.data()), lanes::load8(rotSin.data()) };
    }

    void keep(const Running& r) noexcept
    {
        lanes::store(cosine.data(), r.cosine);
        lanes::store(sine.data(), r.sine);
    }

    // One sample on for every line.
    void step() noexcept
    {
        Running r = running();
        r.step();
        keep(r);
    }

    void renormalise() noexcept
    {
        for (size_t i = 0; i < kLines; ++i)
        {
            const float m = std::sqrt(cosine[i] * cosine[i] + sine[i] * sine[i]);
            if (m > 0.0f && std::isfinite(m))
            {
                cosine[i] /= m;
                sine[i] /= m;
            }
            else
            {
                cosine[i] = 1.0f;
                sine[i] = 0.0f;
            }
        }
    }

    float sineOf(int line) const noexcept { return sine[static_cast<size_t>(line)]; }
    float magnitude(int line) const noexcept
    {
        const auto i = static_cast<size_t>(line);
        return std::sqrt(cosine[i] * cosine[i] + sine[i] * sine[i]);
    }

private:
    alignas(32) std::array<float, kLines> cosine {};
    alignas(32) std::array<float, kLines> sine {};
    alignas(32) std::array<float, kLines> rotCos {};
    alignas(32) std::array<float, kLines> rotSin {};
};
} // namespace kv::dsp
