// Undo and redo of the history that parameter changes and pattern edits share.

#include "processor/PluginProcessor.h"

namespace kv
{
bool KorvaneProcessor::undo(bool redo)
{
    // The parameter tree moves parameter changes into the history only from
    // its timer, which slows to twice a second when idle. A pot turned just
    // before UNDO would otherwise not be in the history yet: the undo would
    // take the edit before it, and the late record would then wipe the redo.
    // Copying the state moves every pending change in first.
    (void) apvts.copyState();
    return redo ? undoManager.redo() : undoManager.undo();
}
} // namespace kv
