/*
 * Converts one pattern to and from XML, with a compact text string for each track's steps. Writing
 * runs from patternToXml through stepsToText to appendToken and leaves out what equals the empty
 * pattern; reading runs from patternFromXml through readTrack to readToken and fills a freshly
 * reset pattern, so whatever was left out comes back as its default. Both directions therefore
 * depend on the same defaults for steps, length and rate. Numbers in the text go through
 * readLeadingInt, which saturates instead of failing, and are brought into range afterwards.
 */
#include "model/pattern/PatternXml.h"

#include <climits>

namespace kv
{
namespace
{
// These must match the initial length and rate in TrackData: a track the writer omits is restored
// from those initialisers, not from here.
constexpr int kDefaultLength = 16;
constexpr int kDefaultRate = 2;

// These names are part of the stored format; after renaming one, existing data would read as if
// the attribute were missing.
const juce::Identifier kIndexAttr { "index" };
const juce::Identifier kNameAttr { "name" };
const juce::Identifier kIdAttr { "id" };
const juce::Identifier kLengthAttr { "length" };
const juce::Identifier kRateAttr { "rate" };
const juce::Identifier kStepsAttr { "steps" };

juce::String trackId(int track)
{
    return juce::String(kTrackNames[track]).toLowerCase();
}

int trackFromId(const juce::String& id)
{
    for (int t = 0; t < kNumTracks; ++t)
        if (id.equalsIgnoreCase(kTrackNames[t]))
            return t;
    return -1;
}

int rateFromName(const juce::String& name)
{
    for (int r = 0; r < kNumRates; ++r)
        if (name == kRateNames[r]) // case matters: "1/8t" is not a rate
            return r;
    return kDefaultRate;
}

void appendToken(juce::String& out, int index, const Step& step)
{
    if (out.isNotEmpty())
        out << ';';
    if (!step.on)
        out << '!';
    // Velocity is written even at its default, because readToken drops a token with fewer than two
    // parts.
    out << index << ':' << step.velocity;
    if (step.pitch != 0)
        out << ",n" << step.pitch;
    if (step.slide)
        out << ",s";
    if (step.cond != 0)
        out << ",c" << step.cond;
    if (step.ratchet > 1)
        out << ",r" << step.ratchet;
    if (step.nudge != 0)
        out << ",u" << step.nudge;
    if (step.gate != Step {}.gate)
        out << ",g" << step.gate;
}

// Splits at every ':' and ',' keeping empty parts, so "3:" has two parts.
juce::StringArray splitFields(const juce::String& text)
{
    juce::StringArray parts;
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c == 0 || c == ':' || c == ',')
        {
            // The part is added before the end test, so the text after the last separator is kept,
            // even when empty.
            parts.add(juce::String(start, p));
            if (c == 0)
                break;
            start = p + 1;
        }
    }
    return parts;
}

// One token onto its step; malformed tokens change nothing.
void readToken(const juce::String& token, TrackData& track)
{
    const bool off = token.startsWithChar('!');
    const juce::StringArray parts = splitFields(off ? token.substring(1) : token);
    if (parts.size() < 2)
        return;

    const int index = readLeadingInt(parts[0]);
    if (index < 0 || index >= kMaxSteps)
        return;

    // Fields the token does not name take the empty step's values, not the old ones.
    Step step;
    step.on = !off;
    // Left unclamped until pack: "3:" gives velocity 0 here, which is stored as 1.
    step.velocity = readLeadingInt(parts[1]);
    for (int i = 2; i < parts.size(); ++i)
    {
        const juce::String& part = parts[i];
        if (part.isEmpty())
            continue;
        const int value = readLeadingInt(part.substring(1));
        switch (part[0])
        {
            case 'n': step.pitch = value; break;
            case 's': step.slide = true; break;
            case 'c': step.cond = value; break;
            case 'r': step.ratchet = value; break;
            case 'u': step.nudge = value; break;
            case 'g': step.gate = value; break;
            default: break;
        }
    }
    // Replaces the whole word, so when an index occurs twice the later token wins outright.
    track.steps[static_cast<size_t>(index)] = step.pack();
}

void readTrack(const juce::XmlElement& element, PatternData& pattern)
{
    const int t = trackFromId(element.getStringAttribute(kIdAttr));
    if (t < 0)
        return;

    TrackData& track = pattern.tracks[static_cast<size_t>(t)];
    // A missing length means 16, but one that is present without a number reads as 0 and becomes
    // 1.
    track.length = element.hasAttribute(kLengthAttr)
                       ? std::clamp(readLeadingInt(element.getStringAttribute(kLengthAttr)), 1, kMaxSteps)
                       : kDefaultLength;
    track.rate = element.hasAttribute(kRateAttr) ? rateFromName(element.getStringAttribute(kRateAttr)) : kDefaultRate;

    juce::StringArray tokens;
    tokens.addTokens(element.getStringAttribute(kStepsAttr), ";", "");
    for (const juce::String& token : tokens)
        if (token.isNotEmpty())
            readToken(token, track);
}
} // namespace

int readLeadingInt(juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulate as a negative number so INT_MIN itself is reachable.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 - (*p - '0');
        // Tested after each digit, so value never grows far enough to overflow long long, however
        // many digits follow.
        if (value < INT_MIN)
            return negative ? INT_MIN : INT_MAX;
    }
    // "2147483648" passes the loop as exactly INT_MIN, but its positive form does not fit an int,
    // so it becomes 2147483647.
    if (!negative)
        return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
    return static_cast<int>(value);
}

juce::String stepsToText(const TrackData& track)
{
    const uint64_t empty = defaultStepWord();
    juce::String out;
    for (int i = 0; i < kMaxSteps; ++i)
    {
        const Step step = Step::fromWord(track.steps[static_cast<size_t>(i)]);
        // Repacking drops stray high bits and out-of-range values before the comparison. A word of
        // 0 is not empty: at step 0 it is written as "!0:1,n-48,u-24,g0".
        if (step.pack() != empty)
            appendToken(out, i, step);
    }
    return out;
}

std::unique_ptr<juce::XmlElement> patternToXml(const PatternData& pattern, int index)
{
    auto element = std::make_unique<juce::XmlElement>("Pattern");
    element->setAttribute(kIndexAttr, index + 1);
    if (pattern.name.isNotEmpty())
        element->setAttribute(kNameAttr, pattern.name);

    for (int t = 0; t < kNumTracks; ++t)
    {
        const TrackData& track = pattern.tracks[static_cast<size_t>(t)];
        const juce::String steps = stepsToText(track);
        if (steps.isEmpty() && track.length == kDefaultLength && track.rate == kDefaultRate)
            continue;

        auto* child = element->createNewChildElement("Track");
        child->setAttribute(kIdAttr, trackId(t));
        child->setAttribute(kLengthAttr, track.length);
        // The clamp keeps the table lookup in bounds for any stored rate.
        child->setAttribute(kRateAttr, kRateNames[std::clamp(track.rate, 0, kNumRates - 1)]);
        child->setAttribute(kStepsAttr, steps);
    }
    return element;
}

bool patternFromXml(const juce::XmlElement& element, PatternData& pattern, int& index)
{
    if (!element.getTagName().equalsIgnoreCase("Pattern"))
        return false;

    pattern = PatternData {};
    const long long number = element.hasAttribute(kIndexAttr)
                                 ? readLeadingInt(element.getStringAttribute(kIndexAttr))
                                 : 1;
    // The subtraction is done in long long because an index that saturated at INT_MIN would
    // overflow an int.
    index = static_cast<int>(std::max<long long>(number - 1, INT_MIN));
    pattern.name = cutPatternName(element.getStringAttribute(kNameAttr));

    for (const auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase("Track"))
            readTrack(*child, pattern);

    // The pattern is already filled when this is false, so index must not address the bank unless
    // the result is true.
    return index >= 0 && index < kNumPatterns;
}
} // namespace kv
