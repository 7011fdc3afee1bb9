/*
 * Checks which panel buttons are lit for a given state of the processor and the surface. One table
 * drives it: each case gets a new processor and panel, its setup writes parameters, steps, flags
 * or surface state, and one tick lets the panel catch up. The lit flags then come back as a mask
 * with one bit a button. The whole mask is compared, so a button lit by mistake fails a case just
 * as a dark one does.
 */
#include "editor/panel/ContentRig.h"

#include "model/Params.h"

#include <functional>

namespace kv::test
{
namespace
{
// The buttons' places in Content::allButtons().
enum Light : int
{
    fxKey = 8,
    mute = 9,
    solo = 10,
    onOff = 11,
    page = 12,
    steps = 13,
    seq = 14,
    menu = 15,
    back = 16,
    play = 17,
    record = 18,
    fill = 19,
    strobe = 20,
    vary = 21,
    undo = 22
};

constexpr uint32_t bit(int light) { return 1u << light; }

class ContentLightsTest : public ContentTest
{
protected:
    // A fresh processor and panel for every case.
    void rebuild()
    {
        // The panel is built on a reference to the processor, so it has to go first.
        content.reset();
        processor.reset();
        build();
        makeContent();
    }

    uint32_t litMask()
    {
        // The setups write to the processor and the surface, not to the buttons, so the tick must
        // come before the flags are read.
        content->tick();
        uint32_t mask = 0;
        const auto buttons = content->allButtons();
        for (int i = 0; i < (int) buttons.size(); ++i)
            mask |= buttons[(size_t) i]->lit ? bit(i) : 0u;
        return mask;
    }

    void set(int index, float value) { processor->setValue(index, value, false); }

    void stepOn(int pattern, int track, int step)
    {
        processor->changeTrack(pattern, track, [step](TrackData& t) { t.steps[(size_t) step] |= 1u; });
    }
};

juce::String describe(uint32_t mask)
{
    // For a failure message: bit(0) | bit(onOff) reads "0 11 ". The loop covers the places up to
    // undo, 22; a higher bit would fail the comparison without being listed.
    juce::String text;
    for (int i = 0; i < 23; ++i)
        if ((mask & bit(i)) != 0)
            text << i << " ";
    return text;
}
} // namespace

TEST_F(ContentLightsTest, EachButtonLightsByItsRule)
{
    struct Case
    {
        const char* name;
        // Captures the fixture, not the processor, so it reaches the objects rebuild() has just
        // made.
        std::function<void()> setUp;
        uint32_t lit;
    };
    const Case cases[] = {
        // The kick's first page: its key and its switch (the kick sounds).
        { "fresh", [] {}, bit(0) | bit(onOff) },
        { "mute mode lights the tracks that sound, never FX",
          [this] {
              set(param::track(1, param::mute), 1.0f);
              set(param::track(4, param::mute), 1.0f);
              surface().muteMode = true;
          },
          bit(0) | bit(2) | bit(3) | bit(5) | bit(6) | bit(7) | bit(mute) | bit(onOff) },
        { "FX alone lights the FX key, and SOLO stays dark whatever is soloed",
          [this] {
              for (int t = 0; t < 8; ++t)
                  set(param::track(t, param::solo), 1.0f);
              surface().selectSection(8);
              surface().selectPage(3); // MASTER: no switch
          },
          bit(fxKey) },
        { "SOLO follows the selected track's solo",
          [this] {
              set(param::track(3, param::solo), 1.0f);
              surface().selectSection(3);
          },
          bit(3) | bit(solo) | bit(onOff) },
        { "STEPS held on the second step page: the keys show its steps of the current pattern",
          [this] {
              // Steps count from 0 and this page shows 8 to 15, so step 9 lights key 1 and step 12
              // key 4. The two decoys would light key 0 (step 8) and key 2 (step 10) if the
              // pattern or the track were ignored.
              stepOn(3, 2, 9);
              stepOn(3, 2, 12);
              stepOn(0, 2, 8);  // another pattern
              stepOn(3, 0, 10); // another track
              processor->engine.shared.currentPattern = 3;
              surface().selectSection(2);
              surface().selectPage(3); // HAT, CHANNEL, steps 1-8, steps 9-16
              surface().stepPressMs = 0.0;
          },
          bit(1) | bit(4) | bit(steps) | bit(onOff) },
        { "STEPS held on a page without step keys: every key dark",
          [this] {
              surface().selectSection(2);
              surface().stepPressMs = 0.0;
          },
          bit(onOff) },
        { "ON / OFF of a muted track is dark",
          [this] { set(param::track(0, param::mute), 1.0f); },
          bit(0) },
        { "str_on alone lights STROBE", [this] { set(param::strOn, 1.0f); }, bit(0) | bit(onOff) | bit(strobe) },
        { "the engine's flags",
          [this] {
              auto& shared = processor->engine.shared;
              shared.playing = true;
              shared.record = true;
              shared.fill = true;
              // The hold flag lights STROBE by itself; str_on is not set here.
              shared.strobeHold = true;
          },
          bit(0) | bit(onOff) | bit(play) | bit(record) | bit(fill) | bit(strobe) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rebuild();
        c.setUp();
        const uint32_t got = litMask();
        EXPECT_EQ(got, c.lit) << "lit: " << describe(got) << " wanted: " << describe(c.lit);
    }
}
} // namespace kv::test
