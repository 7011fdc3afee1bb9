#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// A copy of the current-set record: which library set the parameters and
// patterns were last loaded from or saved as. The processor keeps the record
// under its set lock and hands out copies; the controller surface reads it
// through its host.
struct CurrentSet
{
    juce::String name;
    int row = 0;    // 0..7 a factory style, 8 the user sets
    int index = -1; // index in the row, -1 none
    juce::File userFile;

    bool operator==(const CurrentSet&) const = default;
};
} // namespace kv
