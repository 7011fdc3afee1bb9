#pragma once

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/WideLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// log cosh and tanh without library calls, for the anti-aliased tanh.
//
// log cosh x = |x| + h(|x|) with h(a) = log(1 + e^-2a) - ln 2, which never
// overflows, and tanh x = sign(x) (1 + h'(|x|)). h comes from a table of
// quintic pieces, one for every sixteenth of a unit of |x|, each matching h
// and its first two derivatives at both of its ends (Hermite), so that
// neighbouring pieces meet with no step in log cosh, in its slope (tanh) or
// in the slope of tanh.
//
// That is what the anti-aliased tanh needs. It divides a difference of log
// cosh by the input step (1e-4 or more): a step of e in log cosh at a seam
// would show as e / 1e-4, but a smooth error shows only through its slope,
// the error of tanh, whatever the step. The pieces keep log cosh within
// 3e-11, and tanh, and with it every divided difference, within 1.2e-9
// (about -180 dB; worst in the first pieces, where h bends most). From
// |x| = 15.97 on, h is within 1.4e-14 of -ln 2 and is taken as that; the
// last piece joins the constant with the same smoothness.
//
// The degree against the spacing: cubic pieces would need well over eight
// times the rows (64 KB, past the first-level cache) for the same bound;
// degree 7 two more loads and four more operations per value.

namespace kv::dsp
{
struct LogCoshTable
{
    static constexpr int kPiecesPerUnit = 16;
    static constexpr int kEnd = 16;
    // Row i serves s = |x| kPiecesPerUnit within 1/2 of i; the last row, the
    // constant -ln 2, everything from there on.
    static constexpr int kRows = kEnd * kPiecesPerUnit + 1;
    static constexpr int kDegree = 5;
    // Padded to a cache line: powers 0..3 of a row are one 32-byte load, 4
    // and 5 one 16-byte load.
    static constexpr int kRowLength = 8;

    // row[i][k]: the coefficient of t^k, t = s - i in [-1/2, 1/2].
    alignas(64) double row[kRows][kRowLength];
};

// Filled before main runs; nothing renders audio during static initialisation.
extern const LogCoshTable kLogCoshTable;

namespace logcosh_detail
{
using lanes::D4;
using lanes::L4;

inline constexpr double kScale = LogCoshTable::kPiecesPerUnit;
inline constexpr double kLastRow = LogCoshTable::kRows - 1;
inline constexpr int kTerms = LogCoshTable::kDegree + 1;

// The six coefficients of each lane's piece, a vector per power of t.
template <typename V>
struct Piece
{
    V c[kTerms];
};

// Where mask is set, v becomes a (lanes::select, but by reference).
template <typename M, typename V>
inline void assignWhere(const M& mask, const V& a, V& v) noexcept
{
    v = reinterpret_cast<V>((reinterpret_cast<M>(a) & mask) | (reinterpret_cast<M>(v) & ~mask));
}

// Where each lane's piece sits: a = |x|, its row and t = s - row in
// [-1/2, 1/2] with s = a kScale (exact: a power of two) held to the last row
// (NaN too, so that a NaN lane still reads inside the table), and the row's
// offset in bytes. Adding and taking away 1.5 * 2^52 rounds s to the nearest
// whole number, which the sum also holds in its low bits: no conversion to
// an integer and back.
inline constexpr double kRound = 6755399441055744.0;

template <typename V, typename M>
inline void position(const V& x, V& a, V& t, M& rowBytes) noexcept
{
    a = reinterpret_cast<V>(reinterpret_cast<M>(x) & INT64_MAX);
    V s = a * kScale;
    assignWhere<M>(! (s < kLastRow), V {} + kLastRow, s);
    const V sum = s + kRound;
    t = s - (sum - kRound);
    rowBytes = (reinterpret_cast<M>(sum) & 0xffff) * static_cast<int64_t>(sizeof kLogCoshTable.row[0]);
}

inline const double* rowAt(int64_t bytes) noexcept
{
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(kLogCoshTable.row) + bytes);
}

inline void pieceFor(double x, double& a, double& t, Piece<double>& p) noexcept
{
    a = std::abs(x);
    double s = a * kScale;
    s = s < kLastRow ? s : kLastRow; // false for NaN
    const double row = (s + kRound) - kRound;
    t = s - row;
    const double* r = kLogCoshTable.row[static_cast<int>(row)];
    for (int k = 0; k < kTerms; ++k)
        p.c[k] = r[k];
}

inline void pieceFor(const lanes::D2& x, lanes::D2& a, lanes::D2& t, Piece<lanes::D2>& p) noexcept
{
    using lanes::D2;
    lanes::L2 bytes;
    position(x, a, t, bytes);
    const double* r0 = rowAt(bytes[0]);
    const double* r1 = rowAt(bytes[1]);
    // Each pair of powers of both rows: two loads, two shuffles.
    for (int k = 0; k < kTerms; k += 2)
    {
        const D2 u = lanes::load<D2>(r0 + k);
        const D2 v = lanes::load<D2>(r1 + k);
        p.c[k] = __builtin_shufflevector(u, v, 0, 2);
        p.c[k + 1] = __builtin_shufflevector(u, v, 1, 3);
    }
}

// The pieces of the rows at these byte offsets.
inline void piecesAt(const L4& bytes, Piece<D4>& p) noexcept
{
    const double* r0 = rowAt(bytes[0]);
    const double* r1 = rowAt(bytes[1]);
    const double* r2 = rowAt(bytes[2]);
    const double* r3 = rowAt(bytes[3]);
    // Powers 0..3 of the four rows, a load each, turned to columns.
    D4 q0, q1, q2, q3;
    std::memcpy(&q0, r0, sizeof q0);
    std::memcpy(&q1, r1, sizeof q1);
    std::memcpy(&q2, r2, sizeof q2);
    std::memcpy(&q3, r3, sizeof q3);
    const D4 e0 = __builtin_shufflevector(q0, q1, 0, 4, 2, 6);
    const D4 e1 = __builtin_shufflevector(q0, q1, 1, 5, 3, 7);
    const D4 e2 = __builtin_shufflevector(q2, q3, 0, 4, 2, 6);
    const D4 e3 = __builtin_shufflevector(q2, q3, 1, 5, 3, 7);
    p.c[0] = __builtin_shufflevector(e0, e2, 0, 1, 4, 5);
    p.c[1] = __builtin_shufflevector(e1, e3, 0, 1, 4, 5);
    p.c[2] = __builtin_shufflevector(e0, e2, 2, 3, 6, 7);
    p.c[3] = __builtin_shufflevector(e1, e3, 2, 3, 6, 7);
    // Powers 4 and 5: rows 0 and 2 side by side, then 1 and 3.
    using lanes::D2;
    const D4 h02 = __builtin_shufflevector(lanes::load<D2>(r0 + 4), lanes::load<D2>(r2 + 4), 0, 1, 2, 3);
    const D4 h13 = __builtin_shufflevector(lanes::load<D2>(r1 + 4), lanes::load<D2>(r3 + 4), 0, 1, 2, 3);
    p.c[4] = __builtin_shufflevector(h02, h13, 0, 4, 2, 6);
    p.c[5] = __builtin_shufflevector(h02, h13, 1, 5, 3, 7);
}

inline void pieceFor(const D4& x, D4& a, D4& t, Piece<D4>& p, L4& bytes) noexcept
{
    position(x, a, t, bytes);
    piecesAt(bytes, p);
}

inline void pieceFor(const D4& x, D4& a, D4& t, Piece<D4>& p) noexcept
{
    L4 bytes;
    pieceFor(x, a, t, p, bytes);
}

// h on the piece at t (Estrin's order: the three pairs do not wait for each
// other), and its slope in |x|.
template <typename V>
inline void valueAt(const Piece<V>& p, const V& t, V& h) noexcept
{
    const V t2 = t * t;
    const V t4 = t2 * t2;
    const V* c = p.c;
    h = ((c[0] + c[1] * t) + t2 * (c[2] + c[3] * t)) + t4 * (c[4] + c[5] * t);
}

template <typename V>
inline void slopeAt(const Piece<V>& p, const V& t, V& dh) noexcept
{
    const V t2 = t * t;
    const V* c = p.c;
    const V low = (c[1] + 2.0 * c[2] * t) + t2 * (3.0 * c[3] + 4.0 * c[4] * t);
    dh = (low + (t2 * t2) * (5.0 * c[5])) * kScale;
}

template <typename V>
inline void logCosh(const V& x, V& f) noexcept
{
    V a, t, h;
    Piece<V> p;
    pieceFor(x, a, t, p);
    valueAt(p, t, h);
    f = a + h;
}

// tanh x from x's piece p at t.
template <typename V, typename M>
inline void tanhOn(const V& x, const Piece<V>& p, const V& t, V& y) noexcept
{
    V dh;
    slopeAt(p, t, dh);
    // copysign(1 + h', x)
    const M magnitude = reinterpret_cast<M>(1.0 + dh) & INT64_MAX;
    y = reinterpret_cast<V>(magnitude | (reinterpret_cast<M>(x) & INT64_MIN));
    assignWhere<M>(x != x, x, y);
}

// tanh from the same pieces: the exact slope of the log cosh above, so the
// anti-aliased tanh's fallback for tiny steps is the limit of its divided
// difference. Exactly +-1 from |x| = 15.97 on, and NaN for NaN.
template <typename V, typename M>
inline void tanhOf(const V& x, V& y) noexcept
{
    V a, t;
    Piece<V> p;
    pieceFor(x, a, t, p);
    tanhOn<V, M>(x, p, t, y);
}

// log cosh of four values, with their pieces' rows (byte offsets) and the
// pieces, for a tanh nearby.
inline void logCosh(const D4& x, D4& f, Piece<D4>& p, L4& bytes) noexcept
{
    D4 a, t, h;
    pieceFor(x, a, t, p, bytes);
    valueAt(p, t, h);
    f = a + h;
}

// tanh of four values near those whose rows and pieces are given, exact
// where `wanted` is set (elsewhere a lane may be taken on the wrong piece).
// Where every wanted lane's row is the given one, the given pieces are the
// coefficients the table would give, and the loads and shuffles are saved.
inline void tanhNear(const D4& x, const L4& wanted, const Piece<D4>& near, const L4& nearBytes, D4& y) noexcept
{
    D4 a, t;
    L4 bytes;
    position(x, a, t, bytes);
    const L4 fetch = wanted & (bytes != nearBytes);
    const L4 anyFetch = fetch | __builtin_shufflevector(fetch, fetch, 2, 3, 0, 1);
    if ((anyFetch[0] | anyFetch[1]) != 0)
    {
        Piece<D4> p;
        piecesAt(bytes, p);
        tanhOn<D4, L4>(x, p, t, y);
        return;
    }
    tanhOn<D4, L4>(x, near, t, y);
}
} // namespace logcosh_detail

// log cosh x in double, for every finite x (NaN stays NaN, +-inf gives inf).
inline double fastLogCosh(double x) noexcept
{
    double f;
    logcosh_detail::logCosh(x, f);
    return f;
}

// The same for two values at once, with the same bits.
inline lanes::D2 fastLogCosh(lanes::D2 x) noexcept
{
    lanes::D2 f;
    logcosh_detail::logCosh(x, f);
    return f;
}

// tanh x in double, within 1.2e-9 (exactly +-1 from |x| = 15.97 on).
inline double fastTanh(double x) noexcept
{
    double a, t, dh;
    logcosh_detail::Piece<double> p;
    logcosh_detail::pieceFor(x, a, t, p);
    logcosh_detail::slopeAt(p, t, dh);
    if (std::isnan(x))
        return x;
    return std::copysign(1.0 + dh, x);
}
} // namespace kv::dsp
