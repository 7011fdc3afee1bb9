/*
 * Turns a parameter index into a small plot in a given rectangle. The index is looked up in a
 * table of ranges, and the group it finds selects the branch of drawPicture that reads the raw
 * values and draws. Most branches hand plotCurve a function of t, the position across the picture,
 * which returns a height; the filter and envelope shapes come from shared functions of that kind.
 * The FM wave differs: it keeps state from one column to the next, so its columns must be
 * requested once each, from left to right.
 */
#include "controller/display/DisplayDrawing.h"
#include "controller/surface/Surface.h"

#include "model/Choices.h"
#include "model/Params.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Small pictures of what a sound parameter shapes, drawn beside its value on
// the pot displays: envelopes, filter responses, the FM wave, the hall's
// decay, the echo's repeats and the duck's gain. Each is computed from the
// current plain values of its group's parameters, so turning any of them
// redraws the same picture.

namespace kv
{
namespace
{
using namespace display;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

enum class Picture
{
    none,
    kick,
    rumble,
    bassFilter,
    stabFilter,
    stabEnvelope,
    signalWave,
    signalFilter,
    signalEnvelope,
    hall,
    echo,
    duck
};

struct PictureGroup
{
    // Every index from first to last gets the picture, so the groups depend on the order of the
    // parameter constants. A parameter inserted between the two ends joins the group without any
    // edit here.
    int first, last; // parameter indices, inclusive
    Picture picture;
};

constexpr PictureGroup kGroups[] = {
    { param::kickTune, param::kickShape, Picture::kick },
    { param::rumAmount, param::rumDuck, Picture::rumble },
    { param::bassFilter, param::bassKtrk, Picture::bassFilter },
    { param::stabCutoff, param::stabFdecay, Picture::stabFilter },
    { param::stabAttack, param::stabRelease, Picture::stabEnvelope },
    { param::sigRatio, param::sigModdecay, Picture::signalWave },
    { param::sigMode, param::sigReso, Picture::signalFilter },
    { param::sigAttack, param::sigSustain, Picture::signalEnvelope },
    { param::halSize, param::halDecay, Picture::hall },
    { param::echDiv, param::echWow, Picture::echo },
    { param::duckDepth, param::duckCurve, Picture::duck },
};

// The first matching range wins, so ranges should not overlap. An index outside all of them gives
// none, which draws nothing.
Picture pictureOf(int parameter) noexcept
{
    for (const PictureGroup& g : kGroups)
        if (parameter >= g.first && parameter <= g.last)
            return g.picture;
    return Picture::none;
}

// Keeps the part after the decimal point, 2.75 giving 0.75, which restarts a repeating shape at
// each whole number. A negative u would give a negative result.
double fraction(double u) noexcept
{
    return u - std::trunc(u);
}

// Bass filter types: ACID and LADDER draw alike, ROUND is gentler.
constexpr int kRoundFilter = 2;
// The signal voice's filter modes, in choice order.
constexpr int kSignalShapes[] = { lowPass, bandPass, highPass };
} // namespace

bool display::hasPicture(int parameter) noexcept
{
    return pictureOf(parameter) != Picture::none;
}

// Maps t from 0 to 1 onto 20 Hz to 20 kHz logarithmically, so t = 0.5 is about 632 Hz and each
// octave takes equal width. The result is a height on a decibel scale, where unity gain sits at
// 30/36, about 0.83.
double display::filterCurve(double t, double cutoffHz, double resonance, int shape) noexcept
{
    const double f = 20.0 * std::pow(1000.0, t);
    const double q = f / std::max(cutoffHz, 20.0);
    // Distance from the cutoff in octaves, negative below it. The resonance bump is symmetric in
    // this distance and narrow: half an octave away only about 8% of it remains.
    const double e = std::log2(q);
    const double peak = 2.4 * resonance * std::exp(-10.0 * e * e);
    double gain;
    switch (shape)
    {
        // One octave above the cutoff q is 2, so this slope gives 1/sqrt(257), about -24 dB, where
        // the default low pass gives 1/sqrt(17), about -12 dB.
        case steepLowPass: gain = 1.0 / std::sqrt(std::pow(q, 8.0) + 1.0) + peak; break;
        // Resonance both raises and narrows the band, so the separate peak is not added here.
        case bandPass: gain = (1.0 + resonance) * std::exp(-(1.5 + 6.0 * resonance) * e * e); break;
        case highPass: gain = 1.0 / std::sqrt(std::pow(q, -4.0) + 1.0) + peak; break;
        default: gain = 1.0 / std::sqrt(std::pow(q, 4.0) + 1.0) + peak; break;
    }
    // -30 dB at the bottom, +6 dB at the top.
    return unit((20.0 * std::log10(std::max(gain, 0.0001)) + 30.0) / 36.0);
}

double display::envelopeCurve(double t, double attack, double decay, double sustain, double release) noexcept
{
    // Segment lengths on a log-like axis, so a long release does not squash the attack.
    auto span = [](double seconds) { return std::log10(1.0 + 40.0 * seconds) + 0.15; };
    // The 0.15 in each span gives even a zero-length segment some width and keeps the divisions
    // below away from zero. An attack of 0 s spans 0.15 and one of 1 s about 1.76.
    const double a = span(attack), d = span(decay), r = span(release);
    // Sustain has no duration of its own, so it gets a fixed width on the same axis.
    constexpr double hold = 0.5;
    const double u = (a + d + hold + r) * t;
    if (u < a)
        return u / a;
    // The exponential has fallen to exp(-4), about 2%, at the segment's end, so the step onto the
    // sustain level is barely visible.
    if (u < a + d)
        return sustain + (1.0 - sustain) * std::exp(-4.0 * (u - a) / d);
    if (u < a + d + hold)
        return sustain;
    return sustain * std::exp(-4.0 * (u - a - d - hold) / r);
}

display::FmWave::FmWave(int ratioChoice, double index, double fold, double feedbackAmount, int columnCount) noexcept
    : ratio(choice::kRatioValues[std::clamp(ratioChoice, 0, (int) std::size(choice::kRatioValues) - 1)]),
      depth(9.0 * index * index),
      feedback(feedbackAmount * 0.9 * kTwoPi),
      foldGain(1.0 + 5.0 * fold),
      foldMix(std::min(2.0 * fold, 1.0)),
      folded(fold > 0.001),
      columns(std::max(columnCount, 1))
{
}

// Each call advances one column and feeds the previous modulator value back into the next, so the
// result depends on the calls before it. One carrier cycle spans all the columns.
double display::FmWave::next() noexcept
{
    const double theta = kTwoPi * column++ / columns;
    modulator = std::sin(ratio * theta + 0.25 * feedback * modulator);
    double carrier = std::sin(theta + depth * modulator);
    // Blends the carrier with its folded copy. With fold 0.2 the gain is 2 and the mix 0.4, so a
    // carrier of 1 folds to sin(pi) = 0 and comes out as 0.6. From fold 0.5 upwards only the
    // folded copy is heard in the shape.
    if (folded)
        carrier += (std::sin(foldGain * carrier * kHalfPi) - carrier) * foldMix;
    return carrier;
}

void Surface::drawPicture(OledCanvas& canvas, int parameter, int x, int y, int w, int h) const
{
    auto value = [this](int index) { return (double) processor->rawValue(index); };
    auto choiceOf = [this](int index, int count) { return choiceIndex(processor->rawValue(index), count); };
    canvas.setDrawColor(1);

    switch (pictureOf(parameter))
    {
        case Picture::none: return;
        case Picture::kick:
        {
            // The amplitude as a line, the pitch sweep as dots over it.
            const double bend = value(param::kickBend), bendTime = value(param::kickBtime);
            const double decay = value(param::kickDecay);
            const double span = std::max(1.2 * decay, 0.25);
            // exp(-6.9) is about 0.001, so the line reaches -60 dB at the decay time. A decay of
            // 0.5 s gives a span of 0.6 s and gets there five sixths of the way across.
            plotCurve(canvas, x, y, w, h, [&](double t) { return std::min(std::exp(-6.9 * t * span / decay), 1.0); });
            for (int i = 0; i < w; i += 2)
            {
                const double t = columnTime(i, w);
                // The sweep settles at 0.15 of the height; a bend of 24 starts it at 0.575. The
                // floor on the bend time prevents a division by zero.
                const double v = 0.15 + 0.85 * (bend / 48.0) * std::exp(-t * span / std::max(bendTime, 0.002));
                const int row = plotRow(v, y, h);
                if (x + i <= kWidth - 1 && row >= 0 && row < canvas.height)
                    canvas.drawPixel(x + i, row);
            }
            return;
        }
        case Picture::rumble:
        {
            // Four beats: the level dips by the duck amount on each and recovers.
            const double amount = value(param::rumAmount), duck = value(param::rumDuck);
            // With amount 1 and duck 0.5 each beat starts at 0.45 and climbs back to nearly 0.9.
            plotCurve(canvas, x, y, w, h,
                      [&](double t) { return (1.0 - duck * std::exp(-6.0 * fraction(4.0 * t))) * amount * 0.9; });
            for (const int tick : { x, x + w / 4, x + w / 2, x + 3 * w / 4 })
                if (tick <= kWidth - 1)
                    canvas.drawVLine(tick, std::max(y, 0), 3);
            return;
        }
        case Picture::bassFilter:
        {
            // The envelope opens the filter by up to two octaves.
            const double cutoff = value(param::bassCutoff) * std::pow(2.0, 2.0 * value(param::bassEnv));
            const bool round = choiceOf(param::bassFilter, 3) == kRoundFilter;
            const double resonance = (round ? 0.8 : 1.0) * value(param::bassReso);
            const int shape = round ? lowPass : steepLowPass;
            plotCurve(canvas, x, y, w, h, [&](double t) { return filterCurve(t, cutoff, resonance, shape); });
            return;
        }
        case Picture::stabFilter:
        {
            const double cutoff = value(param::stabCutoff), resonance = value(param::stabReso);
            plotCurve(canvas, x, y, w, h, [&](double t) { return filterCurve(t, cutoff, resonance, lowPass); });
            return;
        }
        case Picture::signalFilter:
        {
            const double cutoff = value(param::sigCutoff), resonance = value(param::sigReso);
            // The count of 3 must match the length of kSignalShapes, because the result indexes it
            // directly.
            const int shape = kSignalShapes[choiceOf(param::sigMode, 3)];
            plotCurve(canvas, x, y, w, h, [&](double t) { return filterCurve(t, cutoff, resonance, shape); });
            return;
        }
        case Picture::stabEnvelope:
        {
            const double a = value(param::stabAttack), d = value(param::stabDecay);
            const double s = value(param::stabSustain), r = value(param::stabRelease);
            plotCurve(canvas, x, y, w, h, [&](double t) { return envelopeCurve(t, a, d, s, r); });
            return;
        }
        case Picture::signalEnvelope:
        {
            // The signal voice has no release of its own: it follows the decay.
            const double a = value(param::sigAttack), d = value(param::sigDecay), s = value(param::sigSustain);
            const double r = 0.05 + 0.1 * d;
            plotCurve(canvas, x, y, w, h, [&](double t) { return envelopeCurve(t, a, d, s, r); });
            return;
        }
        case Picture::signalWave:
        {
            // Built anew for each drawing, so the wave starts from the same phase and feedback
            // state every time.
            FmWave wave(choiceOf(param::sigRatio, (int) std::size(choice::kRatioValues)), value(param::sigIndex),
                        value(param::sigFold), value(param::sigFeedback), w);
            const int centre = y + h / 2;
            const int reach = h / 2 - 1;
            // The column number is ignored because the wave counts its own columns. The value is
            // subtracted since rows grow downwards.
            joinColumns(canvas, x, w, [&](int) { return centre - roundPixel(wave.next() * reach); });
            return;
        }
        case Picture::hall:
        {
            // Eight seconds across; the level falls 60 dB over the decay time.
            const double size = value(param::halSize), decay = std::max(value(param::halDecay), 0.3);
            plotCurve(canvas, x, y, w, h, [&](double t) { return (0.6 + 0.4 * size) * std::exp(-6.9 * 8.0 * t / decay); });
            return;
        }
        case Picture::echo:
        {
            // One bar per repeat, 12 pixels to the beat, each lower by the feedback.
            const double spacing = std::clamp(12.0 * choice::kEchoDivBeats[choiceOf(param::echDiv, 12)], 3.0, 24.0);
            const double feedback = value(param::echFb);
            double amplitude = 1.0, offset = 0.0;
            // The first bar is drawn whatever the feedback. At 0.5 five bars appear, the last at
            // 0.0625, unless the width runs out first; at full feedback only the width ends the
            // loop, which the minimum spacing of 3 guarantees.
            do
            {
                const int bar = std::max(roundPixel(amplitude * (h - 1)), 1);
                canvas.drawBox(std::max(x + roundPixel(offset), 0), std::max(y + h - bar, 0), 2, bar);
                amplitude *= feedback;
                offset += spacing;
            } while (offset < w && amplitude > 0.04);
            return;
        }
        case Picture::duck:
        {
            // Two kicks across, at the left edge and the middle, each half 0.47 s long.
            const double depth = value(param::duckDepth), curve = value(param::duckCurve);
            const double release = std::max(value(param::duckRelease), 0.02);
            plotCurve(canvas, x, y, w, h,
                      [&](double t)
                      {
                          const double phase = fraction(2.0 * t) * 0.47 / release;
                          // Past the release time the gain is fully restored, and the test also
                          // keeps pow from a negative base, which would give NaN. Halfway through
                          // the release the envelope is 0.5 at curve 0 but 0.0625 at curve 1, so a
                          // higher curve recovers sooner.
                          const double envelope = phase >= 1.0 ? 0.0 : std::pow(1.0 - phase, 1.0 + 3.0 * curve);
                          return 1.0 - depth * envelope;
                      });
            return;
        }
    }
}
} // namespace kv
