#pragma once

#include <vector>

namespace kv::dsp
{
// Rhythmic gate (GATE) or a captured loop played forwards (REPEAT) or backwards
// (REVERSE), faded in and out over 3 ms.
class Strobe
{
public:
    enum Mode
    {
        Gate = 0,
        Repeat = 1,
        Reverse = 2
    };

    struct Settings
    {
        bool active = false;    // strobe on or held
        int mode = Gate;
        double rateBeats = 0.25; // period
        float depth = 1.0f;
        double tempo = 128.0;
        double position = 0.0;  // song position of the chunk start in beats
        bool playing = false;   // the transport runs: the gate follows the song
    };

    // Message thread: capture lines of the smallest power of two not below 4.2 s.
    void prepare(float sampleRate);
    // Audio thread: clears without resizing.
    void reset() noexcept;

    void process(float* left, float* right, int n, const Settings& settings) noexcept;

    float wetLevel() const noexcept { return wet; }
    int loopLength() const noexcept { return loopLen; }
    int captureSize() const noexcept { return size; }

    // The gate's gain at phase ph (0..1) of a period whose ramps take ef of it.
    static float gateGain(double ph, float ef) noexcept;

private:
    void capture(float l, float r) noexcept;
    void captureRun(const float* left, const float* right, int n) noexcept;

    float sampleRate = 48000.0f;
    std::vector<float> captureLeft, captureRight;
    int size = 1;
    int mask = 0;
    int writeIndex = 0;
    bool wasActive = false;
    int loopStart = 0;
    int loopLen = 1;
    int loopCounter = 0;
    float wet = 0.0f;
    double freePosition = 0.0; // the gate's own beat clock while the transport stands still
};
} // namespace kv::dsp
