#pragma once

#include "dsp/sequencer/Recording.h"
#include "model/pattern/Pattern.h"

namespace kv
{
// Writes one recorded note into a track: a note-on makes step `step` & 63 an
// on step with the record's velocity, pitch and gate and plain other fields;
// a note-off (merge) changes only that step's gate. Fields are clamped as
// packing clamps them.
void applyRecording(TrackData& track, const dsp::Recording& record) noexcept;
} // namespace kv
