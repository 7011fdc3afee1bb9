#include "editor/panel/ContentRig.h"

#include "model/Params.h"

namespace kv::test
{
namespace
{
class ContentCaptionsTest : public ContentTest
{
protected:
    juce::StringArray keyCaptions()
    {
        content->tick();
        juce::StringArray captions;
        for (const auto& key : content->trackKeys)
            captions.add(key->getSubLabel());
        return captions;
    }

    void setLength(int track, int length)
    {
        processor->changeTrack(0, track, [length](TrackData& t) { t.length = length; });
    }

    juce::String pageCaption()
    {
        content->tick();
        return content->pageButton->getSubLabel();
    }

    juce::String seqCaption()
    {
        content->tick();
        return content->seqButton->getSubLabel();
    }
};

juce::StringArray list(std::initializer_list<const char*> texts)
{
    juce::StringArray a;
    for (const char* t : texts)
        a.add(t);
    return a;
}
} // namespace

TEST_F(ContentCaptionsTest, PageAndSeqNameWhereThePagesStand)
{
    // The kick: KICK, RUMBLE, CHANNEL and two pages of eight steps.
    EXPECT_EQ(pageCaption(), "page 1 of 5");
    surface().selectPage(2);
    EXPECT_EQ(pageCaption(), "page 3 of 5");
    // A longer track brings more step pages.
    setLength(0, 64);
    EXPECT_EQ(pageCaption(), "page 3 of 11");
    surface().selectSection(8);
    EXPECT_EQ(pageCaption(), "page 1 of 6");

    surface().selectSection(0);
    EXPECT_EQ(seqCaption(), "step");
    surface().cycleSeqPage();
    EXPECT_EQ(seqCaption(), "timing");
    surface().selectSection(8); // GROOVE, LIVE
    EXPECT_EQ(seqCaption(), "live");
}

TEST_F(ContentCaptionsTest, TheTrackKeysSayWhatTheyDoNow)
{
    EXPECT_EQ(keyCaptions(), list({ "", "", "", "", "", "", "", "", "" }));

    // STEP held on the second step page of a 16-step kick.
    surface().selectPage(4);
    surface().stepPressMs = 0.0;
    EXPECT_EQ(keyCaptions(),
              list({ "step 9", "step 10", "step 11", "step 12", "step 13", "step 14", "step 15", "step 16",
                     "next eight" }));
    // Twelve steps: the keys past the end say nothing.
    setLength(0, 12);
    EXPECT_EQ(keyCaptions(), list({ "step 9", "step 10", "step 11", "step 12", "", "", "", "", "next eight" }));
    // Eight steps: one page, and nothing next.
    setLength(0, 8);
    surface().selectPage(3);
    EXPECT_EQ(keyCaptions(),
              list({ "step 1", "step 2", "step 3", "step 4", "step 5", "step 6", "step 7", "step 8", "" }));
    // Not a step page: no steps.
    surface().selectPage(0);
    EXPECT_EQ(keyCaptions(), list({ "", "", "", "", "", "", "", "", "" }));

    // Mute mode (without STEP held): which tracks are muted.
    surface().stepPressMs = -1.0;
    surface().muteMode = true;
    processor->setValue(param::track(2, param::mute), 1.0f, false);
    processor->setValue(param::track(7, param::mute), 1.0f, false);
    EXPECT_EQ(keyCaptions(), list({ "on", "on", "muted", "on", "on", "on", "on", "muted", "" }));

    surface().muteMode = false;
    EXPECT_EQ(keyCaptions(), list({ "", "", "", "", "", "", "", "", "" }));
}

TEST_F(ContentCaptionsTest, PlaySaysWhoDrivesTheTransport)
{
    auto& play = *content->performButtons[0];
    content->tick();
    EXPECT_EQ(play.getSubLabel(), "start, stop");
    processor->engine.shared.hostPlaying = true;
    content->tick();
    EXPECT_EQ(play.getSubLabel(), "the host's");
    processor->engine.shared.hostPlaying = false;
    content->tick();
    EXPECT_EQ(play.getSubLabel(), "start, stop");
}
} // namespace kv::test
