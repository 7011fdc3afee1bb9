#pragma once

#include "bench/FactorySetPlayer.h"
#include "sets/Set.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The reference render of the factory sets: a short window of every set's
// output, kept in the repository, against which a change that alters the sound
// on purpose (a polynomial in place of a library call, sums in lanes) is held
// to a bound far below hearing. The test (tests/dsp/ReferenceRenderTest.cpp)
// only reads the file; `korvane_reference --write` (bench/tools/ReferenceTool.cpp)
// renders and writes it again.
//
// Each set plays its busiest pattern from the top at 48 kHz, high quality on,
// in blocks of 64. The window is 2048 frames (43 ms) from 256 frames before
// the second beat: the echo, the hall and the room have been fed for nearly
// half a second, and whatever the pattern plays on the beat (the kick of a
// four-to-the-floor pattern) starts inside it.

namespace kv::bench::reference
{
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 64;
inline constexpr bool kHighQuality = true;
inline constexpr int kFrames = 2048;
inline constexpr int kLeadIn = 256;

// The bound: the peak difference from the reference, -100 dBFS.
inline constexpr double kBoundDb = -100.0;

// Samples are kept to 24 bits past the binary point: a step of 1.2e-7
// (-138 dBFS), far below the bound, so the stored rounding takes nothing
// noticeable from it.
inline constexpr double kScale = 8388608.0;

// A sample as the file keeps it.
inline int64_t quantise(float v) noexcept
{
    return static_cast<int64_t>(std::llround(std::clamp(static_cast<double>(v), -2.0, 2.0) * kScale));
}

struct Render
{
    std::vector<float> left, right;
};

// The first frame of `set`'s window.
inline int windowStart(const Set& set)
{
    const double bpm = std::clamp(static_cast<double>(set.values[param::grvTempo]), 20.0, 300.0);
    return std::max(0, static_cast<int>(60.0 / bpm * kRate) - kLeadIn);
}

// Frames [start, start + frames) of `set`, rendered as described above (or at
// another block size and quality, for a tool and the block-size test). The
// engine is prepared for blocks of `block` and handed that many frames at a
// time, the last block cut short at the window's end.
inline Render render(const Set& set, int start, int frames, int block = kBlock, bool highQuality = kHighQuality)
{
    SetPlayer player;
    player.start(set, densestPattern(set), kRate, block, highQuality);
    Render out;
    out.left.reserve(static_cast<size_t>(frames));
    out.right.reserve(static_cast<size_t>(frames));
    const int end = start + frames;
    for (int done = 0; done < end; done += block)
    {
        player.block = std::min(block, end - done);
        player.renderBlock();
        for (int i = std::max(0, start - done); i < player.block; ++i)
        {
            out.left.push_back(player.left[static_cast<size_t>(i)]);
            out.right.push_back(player.right[static_cast<size_t>(i)]);
        }
    }
    return out;
}

// The reference file: a header (magic, window length, block, quality, set
// count), then for each set its window's first frame and its left and right
// channels as fixed-point values, each the residual of a straight line through
// the two before it (small numbers where the sound is smooth) written as a
// variable-length integer, the whole compressed with zlib.
struct File
{
    static constexpr int kMagic = 0x4b565246; // "KVRF"
    int frames = kFrames;
    int block = kBlock;
    bool highQuality = kHighQuality;
    std::vector<int> starts; // one per set
    std::vector<Render> sets;
};

namespace detail
{
inline void writeVarint(juce::MemoryOutputStream& out, int64_t v)
{
    auto z = static_cast<uint64_t>(v < 0 ? ((-v) << 1) - 1 : v << 1);
    while (z >= 0x80)
    {
        out.writeByte(static_cast<char>((z & 0x7f) | 0x80));
        z >>= 7;
    }
    out.writeByte(static_cast<char>(z));
}

// False at the end of the data or on a number too long for 64 bits.
inline bool readVarint(juce::MemoryInputStream& in, int64_t& v)
{
    uint64_t z = 0;
    for (int shift = 0; shift < 64; shift += 7)
    {
        if (in.isExhausted())
            return false;
        const auto byte = static_cast<uint8_t>(in.readByte());
        z |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
        {
            v = (z & 1) != 0 ? -static_cast<int64_t>(z >> 1) - 1 : static_cast<int64_t>(z >> 1);
            return true;
        }
    }
    return false;
}
} // namespace detail

inline bool write(const juce::File& target, const File& file)
{
    juce::MemoryOutputStream raw;
    raw.writeInt(File::kMagic);
    raw.writeInt(file.frames);
    raw.writeInt(file.block);
    raw.writeInt(file.highQuality ? 1 : 0);
    raw.writeInt(static_cast<int>(file.sets.size()));
    for (size_t s = 0; s < file.sets.size(); ++s)
    {
        raw.writeInt(file.starts[s]);
        for (const auto* channel : { &file.sets[s].left, &file.sets[s].right })
        {
            int64_t before = 0, last = 0;
            for (const float v : *channel)
            {
                const int64_t q = quantise(v);
                detail::writeVarint(raw, q - (2 * last - before));
                before = last;
                last = q;
            }
        }
    }
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip(packed, 9);
        zip.write(raw.getData(), raw.getDataSize());
    }
    return target.getParentDirectory().createDirectory() && target.replaceWithData(packed.getData(), packed.getDataSize());
}

// False when the file is missing or not a whole reference file.
inline bool read(const juce::File& source, File& file)
{
    juce::MemoryBlock packed;
    if (! source.loadFileAsData(packed))
        return false;
    juce::MemoryInputStream packedIn(packed, false);
    juce::GZIPDecompressorInputStream unzip(packedIn);
    juce::MemoryBlock rawBlock;
    unzip.readIntoMemoryBlock(rawBlock);
    juce::MemoryInputStream in(rawBlock, false);
    if (in.getTotalLength() < 20 || in.readInt() != File::kMagic)
        return false;
    file.frames = in.readInt();
    file.block = in.readInt();
    file.highQuality = in.readInt() != 0;
    const int count = in.readInt();
    if (file.frames <= 0 || file.frames > (1 << 24) || count <= 0 || count > 4096 || file.block <= 0)
        return false;
    file.starts.assign(static_cast<size_t>(count), 0);
    file.sets.assign(static_cast<size_t>(count), {});
    for (size_t s = 0; s < file.sets.size(); ++s)
    {
        if (in.getNumBytesRemaining() < 4)
            return false;
        file.starts[s] = in.readInt();
        for (auto* channel : { &file.sets[s].left, &file.sets[s].right })
        {
            int64_t before = 0, last = 0;
            channel->resize(static_cast<size_t>(file.frames));
            for (float& v : *channel)
            {
                int64_t residual = 0;
                if (! detail::readVarint(in, residual))
                    return false;
                const int64_t q = residual + (2 * last - before);
                before = last;
                last = q;
                v = static_cast<float>(static_cast<double>(q) / kScale);
            }
        }
    }
    return in.isExhausted();
}

// The peak difference of a fresh render from a stored one of the same window,
// in dBFS, both taken to the stored precision: -inf when nothing changed,
// 0 dBFS when the lengths differ.
inline double peakDifferenceDb(const Render& fresh, const Render& stored)
{
    if (fresh.left.size() != stored.left.size() || fresh.right.size() != stored.right.size())
        return 0.0;
    int64_t peak = 0;
    for (size_t i = 0; i < fresh.left.size(); ++i)
    {
        const int64_t dl = quantise(fresh.left[i]) - quantise(stored.left[i]);
        const int64_t dr = quantise(fresh.right[i]) - quantise(stored.right[i]);
        peak = std::max({ peak, dl < 0 ? -dl : dl, dr < 0 ? -dr : dr });
    }
    return peak > 0 ? 20.0 * std::log10(static_cast<double>(peak) / kScale) : -HUGE_VAL;
}
} // namespace kv::bench::reference
