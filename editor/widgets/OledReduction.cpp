#include "editor/widgets/OledReduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kv
{
namespace
{
constexpr int kColumns = OledReduction::kColumns;
constexpr int kMaxLines = kColumns;

// How far, in screen pixels, a display line may sit from where an even spread
// puts it: room to move a merge from the middle of a word to the space after
// it, small enough that centred and aligned things stay where they belong.
constexpr int kMaxDrift = 3;
// How far a shape's rows may sit from the rows of the whole display: one
// glyph may spend its row merges where they cost it least, a screen row from
// where its neighbours spend theirs.
constexpr int kShapeDrift = 1;
static_assert(kMaxDrift + kShapeDrift <= OledReduction::kReach);
constexpr int kMaxStates = 2 * kMaxDrift + 1;

// What a merge of two neighbouring lines costs, cheapest first.
//  - A blank run at the display's edge shrinks for nothing: that only moves
//    what is beside it.
//  - Any run of equal lines (a space, the inside of a wide stroke) shrinks as
//    far as the even spread would shrink it for an eighth of a pixel a line,
//    more than straying from the even spread ever costs, so that a shape with
//    room around it keeps its proportions (O taller than o, O wider than 0).
//  - Below that, a double gap (two blank lines beside a narrow letter) gives
//    up a line for a quarter of a pixel; a wider blank run between shapes (a
//    space between words or between lines of text) shrinks to half its
//    share, and to three lines at least, for three eighths of a pixel a line,
//    then by more for each further line; its last line costs three pixels.
//  - A run of equal lit lines below its share: half a pixel, then a pixel
//    and so on (the stroke thins, the letter narrows). Rising costs spread
//    the shrinking over many runs instead of emptying one.
//  - Two different lines: a pixel for each pixel one has and the other lacks.
//  - Closing the only gap between two shapes: a pixel, and one more for each
//    pair of pixels that come to touch.
//  - In the rows of the whole display, whose blank runs part lines of text
//    (or a word from a row of keys), a blank run between two lit rows never
//    shares a screen row with either: each merge that would join it to one
//    costs more than all other merges together can, so that a blank screen
//    row always stays between the lines.
// Straying from the even spread costs a 4096th of a pixel a line and screen
// pixel, which only breaks ties.
constexpr int kWordSpace = 3;
// Costs are summed over every merge of a display's lines, among them the
// prohibitive ones below.
using Cost = int64_t;
constexpr Cost kPixelCost = 4096;
constexpr Cost kShareCost = kPixelCost / 8;
constexpr Cost kSpaceCost = kPixelCost / 4;
constexpr Cost kWordSpaceCost = kPixelCost * 3 / 8;
constexpr Cost kStrokeCost = kPixelCost / 2;
constexpr Cost kGapCost = kPixelCost;
constexpr Cost kSpaceToGapCost = 3 * kPixelCost;
constexpr Cost kDriftCost = 1;
constexpr Cost kUnreachable = std::numeric_limits<Cost>::max() / 4;
constexpr Cost kApartCost = 2 * kPixelCost * kColumns * kMaxLines; // a pixel for every pixel of every line
static_assert(kDriftCost * kMaxDrift * kMaxLines < kShareCost);

// The cost of the merge inside a run of `length` equal lines that leaves it
// `left` lines long, at `pitch` screen lines a line; `between` when the run is
// not at the display's edge.
Cost runMergeCost(bool blank, bool between, int length, int left, float pitch) noexcept
{
    if (blank && ! between)
        return 0;
    const int even = std::max(1, (int) std::lround((float) length * pitch));
    if (left >= even)
        return kShareCost;
    if (! blank)
        return kStrokeCost * (even - left);
    if (length < kWordSpace)
        return kSpaceCost; // a double gap, beside a narrow letter
    const int roomy = std::min(even, std::max(kWordSpace, (int) std::lround((float) length * pitch / 2.0f)));
    if (left >= roomy)
        return kWordSpaceCost;
    if (left == 1)
        return kSpaceToGapCost;
    return kWordSpaceCost * (roomy - left + 1);
}

// A display row, one bit a column.
struct RowBits
{
    uint64_t w[2] = {};

    bool operator==(const RowBits&) const = default;
    RowBits& operator|=(const RowBits& o) noexcept
    {
        w[0] |= o.w[0];
        w[1] |= o.w[1];
        return *this;
    }
    RowBits operator&(const RowBits& o) const noexcept { return { { w[0] & o.w[0], w[1] & o.w[1] } }; }
    bool test(int x) const noexcept { return ((w[x >> 6] >> (x & 63)) & 1u) != 0; }
};

// Columns first to last, both included.
RowBits columnSpan(int first, int last) noexcept
{
    RowBits r;
    for (int x = first; x <= last; ++x)
        r.w[x >> 6] |= uint64_t { 1 } << (x & 63);
    return r;
}

// The columns lit in `r` and their neighbours.
RowBits widened(const RowBits& r) noexcept
{
    RowBits w = r;
    w.w[0] |= (r.w[0] << 1) | (r.w[0] >> 1) | (r.w[1] << 63);
    w.w[1] |= (r.w[1] << 1) | (r.w[1] >> 1) | (r.w[0] >> 63);
    return w;
}

// Calls visit(first, last) for each run of columns lit in `r`.
template <typename Visit>
void forEachRun(const RowBits& r, Visit visit)
{
    for (int first = 0; first < kColumns;)
    {
        if (! r.test(first))
        {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < kColumns && r.test(last + 1))
            ++last;
        visit(first, last);
        first = last + 1;
    }
}

bool isBlank(const RowBits& r) noexcept { return (r.w[0] | r.w[1]) == 0; }
bool isBlank(uint64_t c) noexcept { return c == 0; }
int differing(const RowBits& a, const RowBits& b) noexcept
{
    return std::popcount(a.w[0] ^ b.w[0]) + std::popcount(a.w[1] ^ b.w[1]);
}
int differing(uint64_t a, uint64_t b) noexcept { return std::popcount(a ^ b); }
int touching(const RowBits& a, const RowBits& b) noexcept
{
    return std::popcount(a.w[0] & b.w[0]) + std::popcount(a.w[1] & b.w[1]);
}
int touching(uint64_t a, uint64_t b) noexcept { return std::popcount(a & b); }

// Calls visit(top, bottom, band) for each band of lit rows among `count`
// (rows top to bottom, none blank, with blank ones or the edge around them),
// `band` the columns lit anywhere in it.
template <typename Visit>
void forEachBand(const RowBits* rows, int count, Visit visit)
{
    for (int top = 0; top < count;)
    {
        if (isBlank(rows[top]))
        {
            ++top;
            continue;
        }
        int bottom = top;
        RowBits band = rows[top];
        while (bottom + 1 < count && ! isBlank(rows[bottom + 1]))
            band |= rows[++bottom];
        visit(top, bottom, band);
        top = bottom + 1;
    }
}

// A region of a band: a run of its lit columns, each widened by a column on
// both sides, so that letters a column or two apart share one (a word, or
// words stacked beside a taller shape that joins their rows into one band).
//
// Calls visit(gapTop, gapBottom) for each gap that parts lines within the
// region: rows gapTop to gapBottom of the band, blank in all of the region's
// columns, with rows of the region lit above and below.
template <typename Visit>
void forEachGapIn(const RowBits* rows, int top, int bottom, const RowBits& region, Visit visit)
{
    int lastLit = -1;
    for (int y = top; y <= bottom; ++y)
    {
        if (isBlank(rows[y] & region))
            continue;
        if (lastLit >= 0 && y - lastLit > 1)
            visit(lastLit + 1, y - 1);
        lastLit = y;
    }
}

// The cost of giving lines i and i + 1 one screen line (their OR), for each i
// below count - 1, at `pitch` screen lines a line; with `keepApart`, a blank
// run between lit lines keeps a screen line of its own.
template <typename Line>
void mergeCosts(const Line* lines, int count, float pitch, bool keepApart, Cost* cost) noexcept
{
    for (int first = 0; first < count;)
    {
        int last = first;
        while (last + 1 < count && lines[last + 1] == lines[first])
            ++last;
        const int length = last - first + 1;
        const bool blank = isBlank(lines[first]);
        const bool between = first > 0 && last < count - 1;
        for (int k = 0; k + 1 < length; ++k)
            cost[first + k] = runMergeCost(blank, between, length, length - k - 1, pitch);
        if (last + 1 < count)
        {
            // Where this run meets the next one.
            const Line& a = lines[last];
            const Line& b = lines[last + 1];
            Cost& c = cost[last];
            if (! isBlank(a) && ! isBlank(b))
                c = kPixelCost * differing(a, b);
            else
            {
                // One of them ends a blank run: nothing is lost at the
                // display's edge; between shapes, a gap of one line closes.
                int gapFirst = first, gapLast = last;
                if (! isBlank(a))
                {
                    gapFirst = gapLast = last + 1;
                    while (gapLast + 1 < count && isBlank(lines[gapLast + 1]))
                        ++gapLast;
                }
                if (gapFirst == 0 || gapLast == count - 1)
                    c = 0;
                else if (keepApart)
                    c = kApartCost;
                else if (gapLast > gapFirst)
                    c = kSpaceToGapCost; // as dear as the run's last merge inside
                else
                    c = kGapCost + kPixelCost * touching(lines[gapFirst - 1], lines[gapLast + 1]);
            }
        }
        first = last + 1;
    }
}

// Gives each display line i of `count` a screen line from lowest[i] to
// highest[i]: either the one before it (a merge) or the next, each at most
// `drift` from its `ideal` one (which steps by 0 or 1 from line to line), at
// the least total cost. Dynamic programming over the line and its drift. The
// ideal lines must lie within the bounds.
void mapLines(int count, const uint8_t* ideal, const uint8_t* lowest, const uint8_t* highest, int drift,
              const Cost* mergeCost, uint8_t* map) noexcept
{
    const int states = 2 * drift + 1;
    const auto driftCost = [](int d) { return kDriftCost * (d < 0 ? -d : d); };

    // merged[i][s]: line i in state s got there by sharing line i - 1's screen line.
    bool merged[kMaxLines][kMaxStates];
    Cost cost[kMaxStates];
    for (int s = 0; s < states; ++s)
    {
        const int u = ideal[0] + s - drift;
        cost[s] = u >= lowest[0] && u <= highest[0] ? driftCost(s - drift) : kUnreachable;
    }
    for (int i = 1; i < count; ++i)
    {
        const int shift = ideal[i] - ideal[i - 1];
        Cost next[kMaxStates];
        for (int s = 0; s < states; ++s)
        {
            const int u = ideal[i] + s - drift;
            next[s] = kUnreachable;
            merged[i][s] = false;
            if (u < lowest[i] || u > highest[i])
                continue;
            // The state of line i - 1 on the same screen line, and on the one before.
            const int same = s + shift;
            const int before = same - 1;
            if (before >= 0 && before < states && cost[before] < kUnreachable)
                next[s] = cost[before];
            if (same >= 0 && same < states && cost[same] < kUnreachable && cost[same] + mergeCost[i - 1] < next[s])
            {
                next[s] = cost[same] + mergeCost[i - 1];
                merged[i][s] = true;
            }
            if (next[s] < kUnreachable)
                next[s] += driftCost(s - drift);
        }
        std::copy(next, next + states, cost);
    }

    int s = (int) (std::min_element(cost, cost + states) - cost);
    for (int i = count - 1; i >= 0; --i)
    {
        map[i] = (uint8_t) (ideal[i] + s - drift);
        if (i > 0)
            s += ideal[i] - ideal[i - 1] - (merged[i][s] ? 0 : 1);
    }
}

// The even spread: line i's centre at offset + (i + 0.5) * pitch.
void spread(int count, float pitch, float offset, int screenCount, uint8_t* ideal) noexcept
{
    for (int i = 0; i < count; ++i)
        ideal[i] = (uint8_t) std::clamp((int) std::floor(offset + ((float) i + 0.5f) * pitch), 0, screenCount - 1);
}
} // namespace

OledReduction::Place OledReduction::screenPixelOf(int x, int y) const noexcept
{
    x = std::clamp(x, 0, kColumns - 1);
    y = std::clamp(y, 0, rowCount - 1);
    return { columnAt[(size_t) y][(size_t) x], rowOf[(size_t) y][(size_t) x] };
}

void OledReduction::reduce(const uint8_t* frame, int rows, const Geometry& geometry) noexcept
{
    rows = rows == kMaxRows ? kMaxRows : 32;
    rowCount = rows;
    shape = geometry;
    shape.width = std::clamp(shape.width, 1, kMaxWidth);
    shape.height = std::clamp(shape.height, 1, kMaxHeight);
    // Written so that a value that is not a number takes the nearest bound.
    const auto within = [](float v, float lowest, float highest) {
        return v >= lowest ? (v <= highest ? v : highest) : lowest;
    };
    shape.pitch = within(shape.pitch, 0.01f, 0.9999f);
    shape.offsetX = within(shape.offsetX, 0.0f, 0.9999f);
    shape.offsetY = within(shape.offsetY, 0.0f, 0.9999f);
    std::fill(lit.begin(), lit.end(), uint8_t { 0 });

    RowBits displayRows[kMaxRows];
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* page = frame + (y / 8) * kColumns;
        const uint8_t bit = (uint8_t) (1u << (y % 8));
        RowBits r;
        for (int x = 0; x < kColumns; ++x)
            if ((page[x] & bit) != 0)
                r.w[x >> 6] |= uint64_t { 1 } << (x & 63);
        displayRows[y] = r;
    }

    // The rows of the whole display, then, within each band of lit rows, the
    // rows of each shape in it (a run of columns lit somewhere in the band).
    // Blank rows between lines keep a screen row of their own: those between
    // bands, and those that part the lines of a region inside a band, whose
    // merges cost as much.
    Cost cost[kMaxLines];
    uint8_t ideal[kMaxLines];
    uint8_t lowest[kMaxLines];
    uint8_t highest[kMaxLines];
    uint8_t rowMap[kMaxRows];
    uint8_t shapeMap[kMaxRows];
    mergeCosts(displayRows, rows, shape.pitch, true, cost);
    forEachBand(displayRows, rows,
                [&](int top, int bottom, const RowBits& band)
                {
                    forEachRun(widened(band),
                               [&](int first, int last)
                               {
                                   forEachGapIn(displayRows, top, bottom, columnSpan(first, last),
                                                [&](int gapTop, int gapBottom)
                                                { cost[gapTop - 1] = cost[gapBottom] = kApartCost; });
                               });
                });
    spread(rows, shape.pitch, shape.offsetY, shape.height, ideal);
    std::fill(lowest, lowest + rows, uint8_t { 0 });
    std::fill(highest, highest + rows, (uint8_t) (shape.height - 1));
    mapLines(rows, ideal, lowest, highest, kMaxDrift, cost, rowMap);

    for (int y = 0; y < rows; ++y)
        std::fill(rowOf[(size_t) y].begin(), rowOf[(size_t) y].end(), rowMap[y]);
    RowBits screenRows[kMaxHeight];
    forEachBand(
        displayRows, rows,
        [&](int top, int bottom, const RowBits& band)
        {
            const int count = bottom - top + 1;
            // The region of each lit column of the band.
            RowBits regions[kColumns];
            forEachRun(widened(band),
                       [&](int first, int last)
                       {
                           const RowBits region = columnSpan(first, last);
                           std::fill(regions + first, regions + last + 1, region);
                       });
            forEachRun(band,
                       [&](int first, int last)
                       {
                           const RowBits mask = columnSpan(first, last);
                           RowBits lines[kMaxRows];
                           for (int k = 0; k < count; ++k)
                               lines[k] = displayRows[top + k] & mask;
                           mergeCosts(lines, count, shape.pitch, false, cost);
                           // The shape stays within its band's screen rows, and
                           // on its side of each gap that parts the lines of its
                           // region, which its neighbours may fill up to.
                           std::fill(lowest, lowest + count, rowMap[top]);
                           std::fill(highest, highest + count, rowMap[bottom]);
                           forEachGapIn(displayRows, top, bottom, regions[first],
                                        [&](int gapTop, int gapBottom)
                                        {
                                            uint8_t& above = highest[gapTop - 1 - top];
                                            uint8_t& below = lowest[gapBottom + 1 - top];
                                            above = std::min(above, rowMap[gapTop - 1]);
                                            below = std::max(below, rowMap[gapBottom + 1]);
                                        });
                           mapLines(count, rowMap + top, lowest, highest, kShapeDrift, cost, shapeMap);
                           for (int k = 0; k < count; ++k)
                           {
                               screenRows[shapeMap[k]] |= lines[k];
                               for (int x = first; x <= last; ++x)
                                   rowOf[(size_t) (top + k)][(size_t) x] = shapeMap[k];
                           }
                       });
        });

    // Each band of lit screen rows gets its own columns.
    uint64_t columns[kColumns];
    uint8_t columnMap[kColumns];
    spread(kColumns, shape.pitch, shape.offsetX, shape.width, ideal);
    for (int top = 0; top < shape.height;)
    {
        if (isBlank(screenRows[top]))
        {
            std::copy(ideal, ideal + kColumns, columnOf[(size_t) top].begin());
            ++top;
            continue;
        }
        int bottom = top;
        while (bottom + 1 < shape.height && ! isBlank(screenRows[bottom + 1]))
            ++bottom;
        // At most 64 screen rows are lit, one for each display row at most.
        for (int x = 0; x < kColumns; ++x)
        {
            uint64_t c = 0;
            for (int v = top; v <= bottom && v - top < 64; ++v)
                c |= (uint64_t) screenRows[v].test(x) << (v - top);
            columns[x] = c;
        }
        mergeCosts(columns, kColumns, shape.pitch, false, cost);
        std::fill(lowest, lowest + kColumns, uint8_t { 0 });
        std::fill(highest, highest + kColumns, (uint8_t) (shape.width - 1));
        mapLines(kColumns, ideal, lowest, highest, kMaxDrift, cost, columnMap);
        for (int v = top; v <= bottom; ++v)
        {
            std::copy(columnMap, columnMap + kColumns, columnOf[(size_t) v].begin());
            for (int x = 0; x < kColumns; ++x)
                if (screenRows[v].test(x))
                    lit[(size_t) (v * kMaxWidth + columnMap[x])] = 1;
        }
        top = bottom + 1;
    }

    // Where each display pixel went: a lit one where it lights; an unlit one
    // by its screen row's columns, kept between the lit pixels of its row
    // around it and after the one before it, so that a row's places run left
    // to right (an unlit pixel may sit on a blank screen row, or in another
    // band, whose columns differ from its neighbours').
    for (int y = 0; y < rows; ++y)
    {
        auto& at = columnAt[(size_t) y];
        uint8_t nextLit[kColumns]; // the place of the first lit pixel from x on
        uint8_t next = (uint8_t) (shape.width - 1);
        for (int x = kColumns - 1; x >= 0; --x)
        {
            at[(size_t) x] = columnOf[rowOf[(size_t) y][(size_t) x]][(size_t) x];
            if (displayRows[y].test(x))
                next = at[(size_t) x];
            nextLit[x] = next;
        }
        uint8_t before = 0;
        for (int x = 0; x < kColumns; ++x)
        {
            if (! displayRows[y].test(x))
                at[(size_t) x] = std::min(std::max(at[(size_t) x], before), nextLit[x]);
            before = at[(size_t) x];
        }
    }
}
} // namespace kv
