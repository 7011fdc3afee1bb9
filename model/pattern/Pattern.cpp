/*
 * Packs single steps into 64-bit words and moves tracks, whole patterns and names in and out of a
 * shared bank. Steps, lengths and rates are separate atomics accessed with relaxed order, so a
 * copy made while another thread writes can mix old and new values; names are guarded by a spin
 * lock instead. Both setTrack and setName bump the revision after their stores, and the
 * pattern-wide calls are built from those two.
 */
#include "model/pattern/Pattern.h"

namespace kv
{
uint64_t Step::pack() const noexcept
{
    using namespace stepword;
    // Each field is clamped before it is shifted, so an out-of-range value cannot spill into its
    // neighbour's bits. The biases move signed fields up from their negative minimum, and ratchet
    // 1 to 8 is stored as 0 to 7.
    const auto v = static_cast<uint64_t>(std::clamp(velocity, 1, 127));
    const auto p = static_cast<uint64_t>(std::clamp(pitch, -48, 48) + kPitchBias);
    const auto c = static_cast<uint64_t>(std::clamp(cond, 0, kNumConditions - 1));
    const auto r = static_cast<uint64_t>(std::clamp(ratchet, 1, 8) - 1);
    const auto n = static_cast<uint64_t>(std::clamp(nudge, -24, 24) + kNudgeBias);
    const auto g = static_cast<uint64_t>(std::clamp(gate, 0, kNumGates - 1));

    return (on ? 1u : 0u) | (v << kVelocityShift) | (p << kPitchShift) | (uint64_t(slide ? 1 : 0) << kSlideShift)
           | (c << kCondShift) | (r << kRatchetShift) | (n << kNudgeShift) | (g << kGateShift);
}

uint64_t defaultStepWord() noexcept
{
    // Packed once, on the first call; later calls return the same word.
    static const uint64_t word = Step {}.pack();
    return word;
}

bool PatternData::hasNotes() const noexcept
{
    for (const auto& track : tracks)
    {
        // Steps beyond the track's length do not count: with length 16, a note at index 20 is
        // ignored.
        const int length = std::min(track.length, kMaxSteps);
        for (int i = 0; i < length; ++i)
            if (stepIsOn(track.steps[static_cast<size_t>(i)]))
                return true;
    }
    return false;
}

juce::String cutPatternName(const juce::String& name)
{
    const char* bytes = name.toRawUTF8();
    const size_t size = name.getNumBytesAsUTF8();
    // The bounds check comes first, so a sequence cut off at the end of the text is never read
    // past.
    auto isContinuation = [&](size_t i) { return i < size && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };

    size_t pos = 0;
    for (int characters = 0; characters < kMaxPatternNameLength; ++characters)
    {
        if (pos >= size)
            return name;
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        size_t length = 1;
        // A lead byte takes only the continuation bytes that really follow, up to its own length:
        // 0xC3 0xA9 advances by two. A stray byte counts as one character, so the loop moves on
        // whatever the input.
        if ((lead & 0xC0) == 0xC0 && isContinuation(pos + 1))
        {
            const size_t want = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
            while (length < want && isContinuation(pos + length))
                ++length;
        }
        pos += length;
    }
    // A name of exactly the maximum length ends here uncut.
    if (pos >= size)
        return name;
    return juce::String::fromUTF8(bytes, static_cast<int>(pos));
}

TrackData PatternBank::copyTrack(int pattern, int trackIndex) const noexcept
{
    const BankTrack& source = track(pattern, trackIndex);
    TrackData data;
    for (size_t i = 0; i < data.steps.size(); ++i)
        data.steps[i] = source.steps[i].load(std::memory_order_relaxed);
    data.length = source.length.load(std::memory_order_relaxed);
    data.rate = source.rate.load(std::memory_order_relaxed);
    return data;
}

void PatternBank::setTrack(int pattern, int trackIndex, const TrackData& data) noexcept
{
    auto& target = tracks[static_cast<size_t>(clampPattern(pattern))][static_cast<size_t>(clampTrack(trackIndex))];
    // Step words are stored as given; only length and rate are brought into range.
    for (size_t i = 0; i < data.steps.size(); ++i)
        target.steps[i].store(data.steps[i], std::memory_order_relaxed);
    target.length.store(std::clamp(data.length, 1, kMaxSteps), std::memory_order_relaxed);
    target.rate.store(std::clamp(data.rate, 0, kNumRates - 1), std::memory_order_relaxed);
    bumpRevision();
}

PatternData PatternBank::copyPattern(int pattern) const
{
    pattern = clampPattern(pattern);
    PatternData data;
    for (int t = 0; t < kNumTracks; ++t)
        data.tracks[static_cast<size_t>(t)] = copyTrack(pattern, t);
    data.name = nameOf(pattern);
    return data;
}

void PatternBank::setPattern(int pattern, const PatternData& data)
{
    pattern = clampPattern(pattern);
    // The revision moves once per track and once for the name, nine times in all, so a reader can
    // see a new revision while the pattern is still half replaced. The last bump follows the last
    // store.
    for (int t = 0; t < kNumTracks; ++t)
        setTrack(pattern, t, data.tracks[static_cast<size_t>(t)]);
    setName(pattern, data.name);
}

void PatternBank::setName(int pattern, const juce::String& name)
{
    // Cut before the lock is taken, so the lock covers just the assignment.
    const juce::String cut = cutPatternName(name);
    {
        const juce::SpinLock::ScopedLockType lock(nameLock);
        names[static_cast<size_t>(clampPattern(pattern))] = cut;
    }
    bumpRevision();
}

juce::String PatternBank::nameOf(int pattern) const
{
    const juce::SpinLock::ScopedLockType lock(nameLock);
    // The returned copy is made before the lock is released.
    return names[static_cast<size_t>(clampPattern(pattern))];
}

bool PatternBank::hasNotes(int pattern) const noexcept
{
    pattern = clampPattern(pattern);
    for (int t = 0; t < kNumTracks; ++t)
    {
        const BankTrack& source = track(pattern, t);
        const int length = std::clamp(source.length.load(std::memory_order_relaxed), 1, kMaxSteps);
        for (int i = 0; i < length; ++i)
            if (stepIsOn(source.steps[static_cast<size_t>(i)].load(std::memory_order_relaxed)))
                return true;
    }
    return false;
}

void PatternBank::clearAll()
{
    // A default-constructed track supplies the cleared steps, length and rate.
    const TrackData empty;
    for (int p = 0; p < kNumPatterns; ++p)
    {
        for (int t = 0; t < kNumTracks; ++t)
            setTrack(p, t, empty);
        setName(p, {});
    }
}
} // namespace kv
