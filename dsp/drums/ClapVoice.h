#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Rng.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/blocks/StealFade.h"
#include "dsp/sequencer/Events.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kv::dsp
{
// One CLAP hit, stereo: a hand clap of four noise bursts and a tail, a snare of
// two sine modes and filtered noise, a rim shot of two resonators struck by a
// click, or a finger snap. CLAP and SNAP can add a small stereo room.
class ClapVoice
{
public:
    enum Model
    {
        kClap = 0,
        kSnare,
        kRim,
        kSnap
    };

    // The room's ring never holds fewer samples than this; higher rates get
    // the next power of two that holds the longest tap.
    static constexpr int kMinRoomSize = 2048;
    static int roomSizeFor(float sampleRate) noexcept;

    // Message thread (audio held off): stores the rate and sizes the room.
    void prepare(float sampleRate);

    // Audio thread. Parameters are taken from the snapshot now and held for the
    // hit; the two seeds feed the left and right noise generators.
    void start(const Hit& hit, const Snapshot& s, uint32_t seedLeft, uint32_t seedRight) noexcept;

    // Adds n stereo samples; nothing when inactive.
    void render(float* left, float* right, int n) noexcept;

    void beginStealFade() noexcept { fade.begin(sampleRate); }
    void stop() noexcept { active = false; }
    bool isActive() const noexcept { return active; }
    int model() const noexcept { return modelIndex; }

private:
    template <int M>
    void renderModel(float* left, float* right, int n) noexcept;

    // The room's sample at ring position `at` (a chunk is no longer than the
    // shortest tap, so none reads what the chunk writes): its echoes for the
    // left and right channel and its low-passed feedback, which the model adds
    // to what it writes into the ring; low is its one-pole's state.
    void roomAt(int at, float& low, float& echoLeft, float& echoRight, float& feedback) const noexcept;

    bool active = false;
    float sampleRate = 48000.0f;
    int modelIndex = kClap;
    float age = 0.0f;
    float velocityGain = 1.0f;

    std::array<Svf, 2> noiseFilter {}; // left, right
    std::array<Svf, 2> outFilter {};
    float noiseG = 0.0f;
    float noiseK = 1.0f;
    float outG = 0.0f;

    // CLAP bursts and tail.
    float burstSpacing = 1.0f;
    float burstDecay = 1.0f;
    float burstRise = 1.0f;     // samples of each burst's linear onset
    float burstsAudible = 0.0f; // age after which the bursts are far below the tail
    // Every burst decays alike, exp(-(age - start) / decay): one falling
    // level, exp(-age / decay), turned by a fixed step each sample (in double,
    // so it keeps its accuracy over the whole fall), times each burst's
    // exp(start / decay) and weight.
    double burstFall = 1.0;
    double burstFallMul = 1.0;
    std::array<double, 4> burstScale {};
    float tailMul = 0.0f;
    float tail = 0.0f;
    bool tailStarted = false;

    float spread = 0.0f;
    float snap = 0.0f;
    float body = 0.0f;
    float noiseEnv = 1.0f;
    float noiseMul = 0.0f;
    float transientScale = 0.0f; // 1 / samples of the SNARE and SNAP transients
    float transientEnd = 0.0f;   // age from which the transient rounds away entirely
    float onsetSamples = 1.0f;   // SNAP's linear onset

    // SNARE body.
    std::array<double, 2> phase {};
    std::array<float, 2> oscHz {};
    float toneEnv = 1.0f;
    float toneMul = 0.0f;
    float pitchEnv = 1.0f;
    float pitchMul = 0.0f;

    // RIM resonators and click.
    std::array<Svf, 2> resonator {};
    float resG1 = 0.0f;
    float resG2 = 0.0f;
    float resK = 1.0f;
    float clickCounter = 0.0f;
    float clickStart = 0.0f;

    // Room: ring, taps and its low-pass.
    bool roomOn = false;
    std::vector<float> room;
    int roomMask = kMinRoomSize - 1;
    int roomIndex = 0;
    int roomWritten = 0; // samples of the ring written since it was last cleared
    std::array<int, 3> taps {};
    float roomLow = 0.0f;

    DriveLaw drive;
    std::array<AdaaTanh, 2> saturation {};
    std::array<Rng, 2> noise { Rng { 1 }, Rng { 1 } };
    StealFade fade;
};
} // namespace kv::dsp
