/*
 * Turns a parameter's plain value into display text. formatValue first makes the number finite and
 * bounded, then branches on the parameter's kind: switches and choices are answered on the spot,
 * integers go to intText and the rest to floatText, which branches again on the unit. Where a plus
 * sign is shown, it is decided from the rounded number, so a tiny positive value does not come out
 * as "+0.0". No state is kept between calls.
 */
#include "model/ValueText.h"

#include <cmath>
#include <cstdio>

namespace kv
{
namespace
{
// Exactly `decimals` digits after the point. A value that rounds to zero is
// written without a minus sign: "-0.0 dB" would read as a real negative level.
juce::String fixed(double x, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, x);
    const char* text = buffer;
    if (text[0] == '-')
    {
        // The printed digits decide, not x: -0.04 at one decimal prints as "-0.0" and loses its
        // sign, while -0.06 prints as "-0.1" and keeps it.
        bool allZero = true;
        for (const char* c = text + 1; *c != 0; ++c)
            if (*c != '0' && *c != '.')
                allZero = false;
        if (allZero)
            ++text;
    }
    return juce::String(text);
}

juce::String trimZeros(juce::String text)
{
    // Text without a point must stay as it is, because stripping zeros from "100" would leave "1".
    // "2.50" becomes "2.5", and "3.00" loses its zeros and then its point.
    if (! text.containsChar('.'))
        return text;
    while (text.endsWithChar('0'))
        text = text.dropLastCharacters(1);
    if (text.endsWithChar('.'))
        text = text.dropLastCharacters(1);
    return text;
}

// Rounds with ties to even, in double precision from the single-precision product.
long long nearestEven(float product)
{
    // Ties go to even under the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4,
    // where halfAway gives 3 and 4.
    return static_cast<long long>(std::nearbyint(static_cast<double>(product)));
}

long long halfAway(float value)
{
    return static_cast<long long>(std::round(value));
}

float tenths(float value)
{
    return std::round(value * 10.0f) / 10.0f;
}

juce::String plus(bool positive)
{
    return positive ? "+" : "";
}

juce::String hzText(float hz, bool compact)
{
    // The unit is chosen before rounding, so 999.6 prints as "1000 Hz", not "1 kHz". 1250 gives
    // "1.25 kHz" and 12500 gives "12.5 kHz".
    if (hz >= 1000.0f)
        return trimZeros(fixed(hz / 1000.0f, hz < 10000.0f ? 2 : 1)) + (compact ? "k" : " kHz");
    if (hz >= 10.0f)
        return juce::String(nearestEven(hz)) + (compact ? "" : " Hz");
    return trimZeros(fixed(hz, 2)) + (compact ? "" : " Hz");
}

juce::String secondsText(float value)
{
    const float ms = value * 1000.0f;
    // Below a millisecond both decimals stay, so 0.0005 gives "0.50 ms"; above it trailing zeros
    // go, and 0.0125 gives "12.5 ms".
    if (value < 0.001f)
        return fixed(ms, 2) + " ms";
    if (value < 0.1f)
        return trimZeros(fixed(ms, 1)) + " ms";
    if (value < 1.0f)
        return juce::String(nearestEven(ms)) + " ms";
    return trimZeros(fixed(value, value < 10.0f ? 2 : 1)) + " s";
}

juce::String decibelText(const ParamInfo& info, float value)
{
    // A 0..1 level is the mixer's channel gain level^2 x 1.9953, i.e. 40 log10(level) + 6 dB.
    if (info.min >= 0.0f && info.max <= 1.0f)
    {
        // Also keeps zero and negative levels away from the logarithm. A level of 0.5 gives -12.04
        // + 6 and prints as "-6.0 dB".
        if (value <= 0.0005f)
            return "-INF";
        const float t = tenths(40.0f * std::log10(value) + 6.0f);
        return plus(t > 0.0f) + fixed(t, 1) + " dB";
    }
    const float t = tenths(value);
    return plus(t > 0.0f) + fixed(t, 1) + " dB";
}

juce::String tiltText(float value)
{
    if (std::abs(value) < 0.02f)
        return "OPEN";
    // At -1 the cutoff is 20000 x 0.0075 = 150 Hz ("LP 150"), at +1 it is 20 x 150 = 3000 Hz ("HP
    // 3k").
    if (value < 0.0f)
        return "LP " + hzText(20000.0f * std::pow(0.0075f, std::pow(-value, 0.8f)), true);
    return "HP " + hzText(20.0f * std::pow(150.0f, std::pow(value, 0.8f)), true);
}

juce::String intText(const ParamInfo& info, float value, bool compact)
{
    const long long n = halfAway(value);
    const juce::String digits(n);

    if (info.unit == Unit::Octave)
        return plus(n > 0) + digits + " OCT";

    if (info.unit == Unit::Count)
    {
        // The wording hangs on how the parameter's id ends, so renaming an id can change its text.
        if (info.id.endsWith("pulses") || info.id.endsWith("accents"))
        {
            if (n == 0)
                return "OFF";
            return compact ? digits : digits + (n == 1 ? " HIT" : " HITS");
        }
        if (n == 0)
            return "0";
        const bool signedCount = info.id.endsWith("shift") || info.id.endsWith("rotate");
        return plus(signedCount && n > 0) + digits;
    }
    return digits;
}

juce::String floatText(const ParamInfo& info, float value, bool compact)
{
    switch (info.unit)
    {
        case Unit::Percent:
        case Unit::SwingPercent: return juce::String(nearestEven(value * 100.0f)) + "%";
        case Unit::SignedPercent:
        {
            const long long p = nearestEven(value * 100.0f);
            return plus(p > 0) + juce::String(p) + "%";
        }
        case Unit::Hertz: return hzText(value, compact);
        case Unit::Seconds: return secondsText(value);
        case Unit::Semitones:
        {
            const float t = tenths(value);
            return plus(t > 0.0f) + trimZeros(fixed(t, 1)) + (compact ? "" : " st");
        }
        case Unit::Cents:
        {
            const long long c = nearestEven(value);
            return plus(c > 0) + juce::String(c) + " ct";
        }
        case Unit::Decibels: return decibelText(info, value);
        case Unit::Pan:
        {
            const long long p = nearestEven(value * 100.0f);
            if (p == 0)
                return "CENTER";
            // The letter carries the side, so the minus is dropped: -0.25 gives "L25".
            return p < 0 ? "L" + juce::String(-p) : "R" + juce::String(p);
        }
        case Unit::Bpm: return fixed(value, 1) + (compact ? "" : " BPM");
        case Unit::LengthScale:
        {
            // 0.5 is neutral ("x1"); 0 gives 2^-2, "x0.25", and 1 gives 2^2, "x4".
            const float m = std::pow(2.0f, (value - 0.5f) * 4.0f);
            return "x" + trimZeros(fixed(m, m < 1.0f ? 2 : 1));
        }
        case Unit::FilterTilt: return tiltText(value);
        case Unit::None:
        case Unit::Plain:
        case Unit::Octave:
        case Unit::Count:
        default: return trimZeros(fixed(value, 2));
    }
}

// Keeps every later integer conversion defined: infinities become the range
// ends, NaN the default, and any finite value stays far inside long long.
float sanitise(const ParamInfo& info, float value)
{
    // NaN is caught first because the clamp below would pass it through.
    if (std::isnan(value))
        return info.def;
    if (std::isinf(value))
        return value > 0.0f ? info.max : info.min;
    return std::clamp(value, -1.0e12f, 1.0e12f);
}
} // namespace

juce::String formatValue(const ParamInfo& info, float value, bool compact)
{
    value = sanitise(info, value);

    switch (info.kind)
    {
        case Kind::Bool: return value > 0.5f ? "ON" : "OFF";
        case Kind::Choice:
        {
            // With no choices the clamp's upper bound would be -1, below its lower bound of 0,
            // which is undefined.
            if (info.choices.isEmpty())
                return {};
            // Clamped while still a long long, since a value near 1e12 would not survive the cast
            // to int.
            const long long index = std::clamp<long long>(halfAway(value), 0, info.choices.size() - 1);
            return info.choices[static_cast<int>(index)];
        }
        case Kind::Int: return intText(info, value, compact);
        case Kind::Float:
        default: return floatText(info, value, compact);
    }
}
} // namespace kv
