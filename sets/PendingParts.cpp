#include "sets/FactoryParts.h"

// Until the track generators exist every part is an empty 16-step track and
// draws nothing, so the frame, the arrangement and the sound design can run.

namespace kv::factory
{
namespace
{
PartSet emptyParts()
{
    return PartSet {};
}
} // namespace

PartSet kickParts(Style, Rand&) { return emptyParts(); }
PartSet clapParts(Style, Rand&) { return emptyParts(); }
PartSet openParts(Style, Rand&) { return emptyParts(); }
PartSet hatParts(Style, Rand&, const TrackData&) { return emptyParts(); }
PartSet percParts(Style, Rand&) { return emptyParts(); }
PartSet bassParts(Style, Rand&) { return emptyParts(); }
PartSet stabParts(Style, Rand&) { return emptyParts(); }
PartSet signalParts(Style, Rand&) { return emptyParts(); }
} // namespace kv::factory
