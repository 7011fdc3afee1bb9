// New random parts for a track, one simple figure per instrument.

#include "processor/edits/RandomEdits.h"

#include <algorithm>

namespace kv
{
namespace
{
// Pitches a random PERC hit chooses from, and those of the melodic tracks
// (unison twice as likely, the fifth as well), in semitones.
constexpr int kPercNotes[] = { 0, 3, 5, 7, -2, 12 };
constexpr int kMelodicNotes[] = { 0, 0, 3, 5, 7, 10, 12, -2, 7 };

constexpr int kKickVelocity = 112;
constexpr int kKickGhostVelocity = 70;
constexpr int kClapVelocity = 108;
constexpr int kClapGhostVelocity = 60;
constexpr int kHatOffbeatVelocity = 100;
constexpr int kOpenVelocity = 95;
constexpr int kAccentVelocity = 122;
constexpr int kPlainVelocity = 90;

constexpr float kGhostChance = 0.5f;
constexpr float kHatChance = 0.55f;
constexpr float kOpenChance = 0.85f;
constexpr float kStabChance = 0.18f;  // a stab part stays sparse
constexpr float kLineChance = 0.55f;  // bass and signal lines
constexpr float kAccentChance = 0.3f;
constexpr float kSlideChance = 0.2f;

constexpr int kHatLowestVelocity = 55; // ghost hats 55..84
constexpr int kHatVelocitySpread = 30;
constexpr int kPercLowestVelocity = 70; // 70..114
constexpr int kPercVelocitySpread = 45;
constexpr int kMinPercHits = 2;

// An on-step with this velocity and pitch, every other field at its default.
uint64_t hit(int velocity, int pitch = 0, bool slide = false)
{
    Step step;
    step.on = true;
    step.velocity = velocity;
    step.pitch = pitch;
    step.slide = slide;
    return step.pack();
}

void kickPart(TrackData& data, int length, juce::Random& random)
{
    for (int k = 0; k < length; k += 4)
        data.steps[static_cast<size_t>(k)] = hit(kKickVelocity);
    if (random.nextFloat() < kGhostChance)
    {
        // The last or the second-to-last step (step 0 of a one-step track).
        const int at = (length - 2 + random.nextInt(2) + length) % length;
        data.steps[static_cast<size_t>(at)] = hit(kKickGhostVelocity);
    }
}

void clapPart(TrackData& data, int length, juce::Random& random)
{
    for (int k = 4; k < length; k += 8)
        data.steps[static_cast<size_t>(k)] = hit(kClapVelocity);
    if (random.nextFloat() < kGhostChance)
        data.steps[static_cast<size_t>(random.nextInt(length))] = hit(kClapGhostVelocity);
}

void hatPart(TrackData& data, int length, juce::Random& random)
{
    for (int i = 0; i < length; ++i)
    {
        if (i % 4 == 2)
            data.steps[static_cast<size_t>(i)] = hit(kHatOffbeatVelocity);
        else if (random.nextFloat() < kHatChance)
            data.steps[static_cast<size_t>(i)] = hit(kHatLowestVelocity + random.nextInt(kHatVelocitySpread));
    }
}

void openPart(TrackData& data, int length, juce::Random& random)
{
    if (length < 3)
        return;
    for (int k = 2; k < length; k += 4)
        if (random.nextFloat() < kOpenChance)
            data.steps[static_cast<size_t>(k)] = hit(kOpenVelocity);
}

void percPart(TrackData& data, int length, juce::Random& random)
{
    const int hits = std::max(kMinPercHits, random.nextInt(3) + length / 4);
    for (int n = 0; n < hits; ++n)
    {
        const int at = random.nextInt(length);
        const int velocity = kPercLowestVelocity + random.nextInt(kPercVelocitySpread);
        const int pitch = kPercNotes[random.nextInt(static_cast<int>(std::size(kPercNotes)))];
        data.steps[static_cast<size_t>(at)] = hit(velocity, std::clamp(pitch, -48, 48));
    }
}

// BASS, STAB and SIGNAL: a note on step 0, then each further step with the
// track's chance; only the bass slides.
void melodicPart(TrackData& data, int track, int length, juce::Random& random)
{
    const bool slides = track == kTrackBass;
    const float chance = track == kTrackStab ? kStabChance : kLineChance;

    const float first = random.nextFloat();
    const bool firstSlide = slides && random.nextFloat() < kSlideChance;
    data.steps[0] = hit(first < kAccentChance ? kAccentVelocity : kPlainVelocity, 0, firstSlide);

    for (int i = 1; i < length; ++i)
    {
        if (random.nextFloat() >= chance)
            continue;
        const float accent = random.nextFloat();
        const int note = kMelodicNotes[random.nextInt(static_cast<int>(std::size(kMelodicNotes)))];
        const bool slide = slides && random.nextFloat() < kSlideChance;
        data.steps[static_cast<size_t>(i)]
            = hit(accent < kAccentChance ? kAccentVelocity : kPlainVelocity, std::clamp(note, -48, 48), slide);
    }
}
} // namespace

void randomPart(TrackData& data, int track, juce::Random& random)
{
    const int length = std::clamp(data.length, 1, kMaxSteps);
    const int instrument = std::clamp(track, 0, kNumTracks - 1);
    data.steps.fill(defaultStepWord());
    switch (instrument)
    {
        case kTrackKick: kickPart(data, length, random); break;
        case kTrackClap: clapPart(data, length, random); break;
        case kTrackHat: hatPart(data, length, random); break;
        case kTrackOpen: openPart(data, length, random); break;
        case kTrackPerc: percPart(data, length, random); break;
        default: melodicPart(data, instrument, length, random); break;
    }
}
} // namespace kv
