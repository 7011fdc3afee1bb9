#pragma once

#include "sets/FactorySets.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// One 64-bit fingerprint (FNV-1a) of all 128 generated factory sets: names,
// categories, the bits of every value and every step word, length, rate and
// pattern name. Printed by korvane_sethash and checked by the tests, so any
// change of the generated content, in any build type, shows.

namespace kv::tools
{
class Fnv1a
{
public:
    void bytes(const void* data, size_t size) noexcept
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * kPrime;
    }

    void u64(uint64_t v) noexcept
    {
        for (int i = 0; i < 8; ++i)
            bytes8(static_cast<unsigned char>(v >> (8 * i)));
    }

    void i32(int v) noexcept { u64(static_cast<uint64_t>(static_cast<uint32_t>(v))); }

    void f32(float v) noexcept
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }

    void text(const juce::String& s) noexcept
    {
        const size_t size = s.getNumBytesAsUTF8();
        u64(size);
        bytes(s.toRawUTF8(), size);
    }

    uint64_t value() const noexcept { return hash; }

private:
    static constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t hash = 0xcbf29ce484222325ull;

    void bytes8(unsigned char c) noexcept { bytes(&c, 1); }
};

inline void hashSet(Fnv1a& h, const Set& set)
{
    h.text(set.name);
    h.i32(set.category);
    h.i32(set.factory ? 1 : 0);
    for (float v : set.values)
        h.f32(v);
    for (const PatternData& pattern : set.patterns)
    {
        h.text(pattern.name);
        for (const TrackData& track : pattern.tracks)
        {
            for (uint64_t word : track.steps)
                h.u64(word);
            h.i32(track.length);
            h.i32(track.rate);
        }
    }
}

inline uint64_t factorySetsHash()
{
    Fnv1a h;
    Set set;
    for (int style = 0; style < kNumStyles; ++style)
        for (int index = 0; index < kSetsPerStyle; ++index)
        {
            factory::buildSet(set, static_cast<factory::Style>(style), index);
            hashSet(h, set);
        }
    return h.value();
}

// A fingerprint as korvane_sethash prints it, and as the tests write it.
inline std::string fingerprintText(uint64_t hash)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
    return text;
}
} // namespace kv::tools
