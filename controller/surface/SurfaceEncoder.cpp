#include "controller/surface/Surface.h"

#include "controller/surface/MenuItems.h"
#include "model/Params.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cstdlib>

// The push encoder drives the main display: it browses the set library from
// the home screen, moves the menu's cursor, chooses how to save, sets the
// tempo and closes the about page. Saving and loading are posted to the
// message thread.

namespace kv
{
namespace
{
// Per detent: every row once each way is enough to pass all empty rows.
constexpr int kMaxBrowseTries = 2 * Surface::kBrowseRows;

static_assert(SetLibrary::kNumRows == Surface::kBrowseRows);
} // namespace

void Surface::setMode(Mode next) noexcept
{
    // A choice walked to in Browse loads only on a push.
    if (mode.exchange(next) == Mode::Browse && next != Mode::Browse)
        browseIndex = -1;
    wake();
}

Surface::BrowseSpot Surface::browseWalk(const std::array<int, kBrowseRows>& counts, BrowseSpot from, int delta) noexcept
{
    auto countOf = [&counts](int row) { return std::max(counts[(size_t) row], 0); };
    const int step = delta >= 1 ? 1 : -1;
    BrowseSpot at { std::clamp(from.row, 0, kBrowseRows - 1), from.index };
    for (int detent = std::abs(delta); detent > 0; --detent)
    {
        BrowseSpot next = at;
        bool found = false;
        for (int tries = 0; tries < kMaxBrowseTries && ! found; ++tries)
        {
            next.index += step;
            if (next.index >= countOf(next.row))
            {
                next.index = 0;
                next.row = (next.row + 1) % kBrowseRows;
            }
            else if (next.index < 0)
            {
                next.row = (next.row + kBrowseRows - 1) % kBrowseRows;
                next.index = countOf(next.row) - 1;
            }
            found = countOf(next.row) > 0 && next.index >= 0;
        }
        if (! found)
            break;
        at = next;
    }
    return at;
}

void Surface::browse(int delta)
{
    BrowseSpot from;
    const int pending = browseIndex.load();
    if (pending >= 0)
        from = { browseCategory.load(), pending };
    else
    {
        const CurrentSet current = processor->currentSet();
        from = { current.row, std::max(current.index, 0) };
    }

    const SetLibrary& library = SetLibrary::get();
    std::array<int, kBrowseRows> counts {};
    for (int row = 0; row < kBrowseRows; ++row)
        counts[(size_t) row] = library.count(row);
    const BrowseSpot to = browseWalk(counts, from, delta);
    if (counts[(size_t) to.row] <= 0 || to.index < 0)
        return;

    // Browse is open before the choice shows, so the frame thread never loads
    // it by itself; its timeout counts from now.
    browseMs = now();
    setMode(Mode::Browse);
    browseChangedMs = now();
    browseCategory = to.row;
    browseIndex = to.index;
}

void Surface::encoder(int delta)
{
    if (delta == 0)
        return;
    switch (mode.load())
    {
        case Mode::Home:
        case Mode::Browse:
            browse(delta);
            break;
        case Mode::Menu:
            menuCursor = std::clamp(menuCursor.load() + delta, 0, kNumMenuItems - 1);
            break;
        case Mode::Save:
            // A factory set can only be saved as a new user set.
            if (processor->currentSet().row == SetLibrary::kUserRow)
                saveChoice = 1 - saveChoice.load();
            break;
        case Mode::About:
            setMode(Mode::Home);
            break;
        case Mode::Tempo:
            // From the tempo parameter, not the tempo in use: while the host
            // drives, that is the host's, and before the first block it is a
            // placeholder.
            processor->setValue(param::grvTempo, processor->rawValue(param::grvTempo) + (float) delta, true);
            break;
    }
    wake();
}

void Surface::encoderClick()
{
    switch (mode.load())
    {
        case Mode::Home:
            browseMs = now();
            setMode(Mode::Browse);
            break;
        case Mode::Menu:
            menuAction(menuCursor.load());
            break;
        case Mode::Save:
        {
            const CurrentSet current = processor->currentSet();
            const bool overwrite = saveChoice.load() == 1 && current.row == SetLibrary::kUserRow;
            const juce::String name = current.name;
            post([this, name, overwrite]
                 {
                     if (processor->saveCurrentAsUser(name, overwrite))
                         showOverlay("SAVED", processor->currentSet().name); // the name it was saved under
                     else
                         showOverlay("NOT SAVED", "the disk refused");
                 });
            setMode(Mode::Home);
            break;
        }
        case Mode::Browse:
        {
            const int row = browseCategory.load();
            const int index = browseIndex.exchange(-1);
            if (index >= 0)
            {
                SurfaceHost* host = processor;
                post([host, row, index] { host->loadSet(row, index); });
            }
            setMode(Mode::Home);
            break;
        }
        case Mode::About:
            setMode(Mode::Home);
            break;
        case Mode::Tempo:
            setMode(Mode::Menu);
            break;
    }
    wake();
}
} // namespace kv
