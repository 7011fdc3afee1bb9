#pragma once

#include "model/SpscRing.h"

namespace kv::dsp
{
// One note recorded into the pattern: a whole step, or (merge) only the gate
// of an existing step.
struct Recording
{
    int pattern = 0;
    int track = 0;
    int step = 0;
    int velocity = 100; // 1..127
    int pitch = 0;      // -48..48
    int gate = 3;       // index into kGateSteps
    bool merge = false;
};

// Recordings from the audio thread (producer) to the message thread
// (consumer); a recording that finds the ring full is dropped.
using RecordFifo = SpscRing<Recording, 256>;
} // namespace kv::dsp
