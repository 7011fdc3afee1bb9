#pragma once

#include <cstdint>

// Four doubles (and their masks), for what must be worked out in double four
// lanes at a time. One AVX register in the x86-64-v3 copies of the blocks,
// two SSE2 ones in the baseline, the same bits in both (lanes are
// independent). Keep them inside inlined code and pass them by reference: a
// 32-byte vector passed or returned by value warns of an ABI change where AVX
// is off.

namespace kv::dsp::lanes
{
using D4 = double __attribute__((vector_size(32)));
using L4 = int64_t __attribute__((vector_size(32)));
} // namespace kv::dsp::lanes
