#pragma once

#include <cstdint> // defines __GLIBC__ where the C library is glibc

// KV_WIDE_DISPATCH, written on its own line before the definition of a
// block's outer per-block function (render or process), builds that function
// three times: for the portable baseline (SSE2 on x86-64), for x86-64-v3 (AVX2)
// and for x86-64-v4 (AVX-512). The loader picks the newest copy the CPU can
// run, once, as the program or plug-in is loaded (an ifunc), so the audio
// thread never decides anything. The code asks for no lane wider than AVX2's;
// the AVX-512 copy gains from its twice as many vector registers (fewer spills
// in the wide loops), its masks and three-way logic for selects, and its
// compact shuffles: about 3% less time over the factory sets, the same bits.
//
// Everything the function calls inside its own file (the inline building
// blocks, private helpers, the templates it picks a mode's loop from) is
// inlined into each copy (flatten), so the whole block runs on the chosen
// unit; what it calls in other files keeps its own choice. It goes on plain
// functions only: clang cannot clone templates. -ffp-contract=off holds in
// every copy, so no multiply and add is fused and all give the same bits.
//
// It is a plain function where no loader chooses (arm64, macOS, other C
// libraries), with compilers older than the ones it is checked with (GCC 12,
// clang 22; older ones may lack the x86-64-v3 level in clones), under
// ThreadSanitizer (GCC instruments the chooser itself, which then runs before
// the sanitizer's runtime is up and crashes), and in a build given
// -DKORVANE_NO_DISPATCH (the baseline alone, to compare with). It is plain in
// an unoptimised (debug) build as well: nothing is inlined there, so the AVX2
// copy would call the baseline helpers with eight-lane values in registers
// those helpers do not read (the ABI change GCC's -Wpsabi note is about).

#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__) && defined(__has_attribute) \
    && ((defined(__clang__) && __clang_major__ >= 22) || (! defined(__clang__) && __GNUC__ >= 12)) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(KORVANE_NO_DISPATCH) && defined(__OPTIMIZE__)
#if __has_attribute(target_clones) && __has_attribute(flatten)
#define KV_WIDE_DISPATCH __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4"), flatten))
#endif
#endif

#ifndef KV_WIDE_DISPATCH
#define KV_WIDE_DISPATCH
#endif
