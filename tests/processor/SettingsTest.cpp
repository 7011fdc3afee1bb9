/*
 * Checks how settings are kept in one XML file and how the processor uses them. saveSetting reads
 * the file, changes one attribute of the root and writes the whole file back; loadSetting returns
 * the attribute or the caller's fallback. The plain tests use these static functions inside a
 * temporary home, covering the file's form, unreadable content, failed writes and concurrent
 * saves. The fixture tests then go through a processor, whose quality and host-follow switches
 * save their state and whose controller bridge passes saves to the message thread.
 */
#include "ProcessorFixture.h"

#include "support/FullDisk.h"

#include <thread>

namespace kv
{
namespace
{
using test::ProcessorTest;

juce::String fileText()
{
    return KorvaneProcessor::settingsFile().loadFileAsString();
}

// Returns null when the file is missing or does not parse, so callers assert on the pointer before
// using it.
std::unique_ptr<juce::XmlElement> fileRoot()
{
    return juce::XmlDocument::parse(KorvaneProcessor::settingsFile());
}

TEST(SettingsTest, LivesInTheApplicationDataFolder)
{
    // Must come before the first settings call, since it moves the application data folder into a
    // temporary one; the user's own file stays untouched.
    test::TempHome home;
    const juce::File expected = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                    .getChildFile("Application Support/Vessmark Studio/Korvane/settings.xml");
    EXPECT_EQ(KorvaneProcessor::settingsFile(), expected);
    EXPECT_TRUE(KorvaneProcessor::settingsFile().isAChildOf(home.folder()));
}

TEST(SettingsTest, SavingCreatesTheFileInTheFrameworksTextForm)
{
    test::TempHome home;
    // Reading a missing file gives the fallback and must not create the folder as a side effect.
    EXPECT_EQ(KorvaneProcessor::loadSetting("highQuality", "1"), "1");
    EXPECT_FALSE(KorvaneProcessor::settingsFile().getParentDirectory().exists());

    KorvaneProcessor::saveSetting("midiMode", "1");
    const auto root = fileRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "KorvaneSettings");
    ASSERT_EQ(root->getNumAttributes(), 1);
    EXPECT_EQ(root->getStringAttribute("midiMode"), "1");

    // The standard declaration and every line ended by CR LF.
    KorvaneProcessor::saveSetting("editorScale", "0.750");
    KorvaneProcessor::saveSetting("keysVisible", "1");
    KorvaneProcessor::saveSetting("takeover", "2");
    const juce::String text = fileText();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // With every CR LF pair removed, any line feed still found would be a bare one.
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << text;
    EXPECT_TRUE(text.endsWith("\r\n")) << text;

    // Existing keys keep their place; new ones follow.
    KorvaneProcessor::saveSetting("midiMode", "0");
    const auto again = fileRoot();
    ASSERT_EQ(again->getNumAttributes(), 4);
    EXPECT_EQ(again->getAttributeName(0), "midiMode");
    EXPECT_EQ(again->getAttributeValue(0), "0");
    EXPECT_EQ(again->getAttributeName(3), "takeover");
    // No temporary file is left beside it.
    EXPECT_EQ(KorvaneProcessor::settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(SettingsTest, AForeignRootIsReadAndKept)
{
    test::TempHome home;
    test::writeSettingsFile(R"(<?xml version="1.0"?><Options highQuality="0" colour="blue"><Child a="1"/></Options>)");
    EXPECT_EQ(KorvaneProcessor::loadSetting("highQuality", "1"), "0");
    // The fallback differs from the stored \"0\", so a result of \"1\" shows that the differently
    // spelled key was not matched.
    EXPECT_EQ(KorvaneProcessor::loadSetting("HighQuality", "1"), "1"); // case-sensitive keys

    KorvaneProcessor::saveSetting("followHost", "0");
    const auto root = fileRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "Options");
    // The save edits the parsed document instead of building a new one, so attributes and child
    // elements the program does not know survive it.
    EXPECT_EQ(root->getStringAttribute("colour"), "blue");
    EXPECT_EQ(root->getStringAttribute("highQuality"), "0");
    EXPECT_EQ(root->getStringAttribute("followHost"), "0");
    EXPECT_NE(root->getChildByName("Child"), nullptr);
}

TEST(SettingsTest, AnEmptyValueIsNotTheFallback)
{
    test::TempHome home;
    test::writeSettingsFile(R"(<KorvaneSettings midiMode=""/>)");
    // The fallback stands in for an absent key; a key that is present wins even when its value is
    // empty.
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", "0"), "");
}

TEST(SettingsTest, ABrokenFileReadsAsDefaultsAndIsReplacedOnTheNextSave)
{
    test::TempHome home;
    // Deep enough to matter, small enough to pass the size cap.
    const juce::String deep = juce::String::repeatedString("<a>", 20000);
    const juce::String broken[] = {
        "this is not xml",
        "",
        // The parser expands entities recursively and nests by recursion: both
        // would overflow its stack.
        R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e "&e;">]><KorvaneSettings highQuality="&e;"/>)",
        "<KorvaneSettings highQuality=\"0\">" + deep,
    };
    for (const juce::String& text : broken)
    {
        test::writeSettingsFile(text);
        // The deeply nested text does carry highQuality=\"0\" on its root, so getting \"1\" also
        // shows that nothing is taken from the readable start of a broken file.
        EXPECT_EQ(KorvaneProcessor::loadSetting("highQuality", "1"), "1") << text.substring(0, 60);
        KorvaneProcessor::saveSetting("takeover", "0");
        const auto root = fileRoot();
        ASSERT_NE(root, nullptr);
        // Nothing of the broken text is carried over: the save starts from a fresh root holding
        // just the new key.
        EXPECT_EQ(root->getTagName(), "KorvaneSettings");
        EXPECT_EQ(root->getNumAttributes(), 1);
        EXPECT_EQ(root->getStringAttribute("takeover"), "0");
    }
}

TEST(SettingsTest, AFolderThatCannotBeMadeLeavesEverythingAsItWasAndIsReported)
{
    test::TempHome home;
    // A file where the program's folder should be.
    const juce::File blocker = KorvaneProcessor::settingsFile().getParentDirectory();
    // The folder above must exist for the blocking file to be written; that file then occupies the
    // name the settings folder needs.
    ASSERT_TRUE(blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    // The counter is shared by the whole process and earlier tests may have raised it, so only the
    // difference is checked.
    const juce::int64 failures = KorvaneProcessor::settingsSaveFailures().load();
    EXPECT_FALSE(KorvaneProcessor::saveSetting("midiMode", "1"));
    EXPECT_EQ(KorvaneProcessor::settingsSaveFailures().load(), failures + 1);
    EXPECT_EQ(blocker.loadFileAsString(), "not a folder");
    // The rejected value is not remembered in memory either: a later read still gives the
    // fallback.
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", "0"), "0");
}

TEST(SettingsTest, AWriteIntoAFullDiskKeepsTheFileAndIsReported)
{
    test::TempHome home;
    ASSERT_TRUE(KorvaneProcessor::saveSetting("highQuality", "0"));
    const juce::String before = fileText();
    const juce::int64 failures = KorvaneProcessor::settingsSaveFailures().load();
    {
        // The braces end the simulated full disk before the checks below, which read the file
        // under normal conditions.
        const test::FullDisk full(16);
        EXPECT_FALSE(KorvaneProcessor::saveSetting("highQuality", "1"));
    }
    EXPECT_EQ(KorvaneProcessor::settingsSaveFailures().load(), failures + 1);
    EXPECT_EQ(fileText(), before);
    // One entry means the settings file alone: the failed write left no partial or temporary file
    // behind.
    EXPECT_EQ(KorvaneProcessor::settingsFile().getParentDirectory().getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories),
              1);
}

TEST(SettingsTest, SavesFromSeveralThreadsLoseNoKey)
{
    test::TempHome home;
    std::vector<std::thread> threads;
    // Each save is a read, a change and a write of the same file. Without a lock around all three,
    // two threads could start from the same content and the later write would drop the other's
    // key.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] { KorvaneProcessor::saveSetting(("key" + juce::String(t)).toRawUTF8(), "v"); });
    for (auto& thread : threads)
        thread.join();
    const auto root = fileRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumAttributes(), 8);
}

TEST_F(ProcessorTest, QualitySwitchPreparesAgainOnlyOnAChange)
{
    // Never prepared: the stored defaults, in the new mode.
    processor->setHighQuality(false);
    EXPECT_FALSE(processor->engine.isHighQuality());
    EXPECT_EQ(processor->engine.getSampleRate(), 48000.0);
    EXPECT_EQ(processor->engine.getMaxBlock(), 512);
    // \"x\" is never saved, so a result of \"0\" must have come from the file.
    EXPECT_EQ(KorvaneProcessor::loadSetting("highQuality", "x"), "0");

    prepare(96000.0, 128);
    // The switch prepares the engine again with the rate and block size of the last prepare, 96000
    // and 128, not with the defaults.
    processor->setHighQuality(true);
    EXPECT_TRUE(processor->engine.isHighQuality());
    EXPECT_EQ(processor->engine.getSampleRate(), 96000.0);
    EXPECT_EQ(processor->engine.getMaxBlock(), 128);
    // Processing must be running again once the switch returns.
    EXPECT_FALSE(processor->isSuspended());

    // Already on: nothing is prepared and the file is not written.
    KorvaneProcessor::settingsFile().deleteFile();
    // The file was deleted just before, so a needless save by the next call would show up as a new
    // file.
    processor->prepareToPlay(44100.0, 64);
    processor->setHighQuality(true);
    EXPECT_FALSE(KorvaneProcessor::settingsFile().exists());
}

TEST_F(ProcessorTest, FollowHostIsSavedEvenWhenUnchanged)
{
    ASSERT_TRUE(processor->engine.shared.followHost.load());
    // Unlike the quality switch, this writes the file although the value is already true.
    processor->setFollowHost(true);
    EXPECT_EQ(KorvaneProcessor::loadSetting("followHost", "x"), "1");
    processor->setFollowHost(false);
    EXPECT_FALSE(processor->engine.shared.followHost.load());
    EXPECT_EQ(KorvaneProcessor::loadSetting("followHost", "x"), "0");
}

TEST_F(ProcessorTest, PrepareAndTheQualitySwitchNeverOverlap)
{
    // A host may prepare on its own thread while the user flips the quality.
    // Two prepares at once would reassign the engine's buffers under each
    // other, which the sanitizer build reports as heap misuse.
    std::atomic<bool> stop { false };
    std::thread host([&]
                     {
                         // Block sizes cycle through 64, 128, 192 and 256, so successive prepares
                         // ask for different buffer sizes.
                         for (int i = 0; ! stop; ++i)
                             processor->prepareToPlay(48000.0, 64 + (i % 4) * 64);
                     });
    for (int i = 0; i < 40; ++i)
        processor->setHighQuality(i % 2 == 0 ? false : true);
    stop = true;
    host.join();
    // Whichever thread prepared last, the engine must have been built for the mode the processor's
    // flag now holds.
    EXPECT_EQ(processor->engine.isHighQuality(), processor->highQuality.load());
}

TEST_F(ProcessorTest, ASettingTheControllerSavesOffTheMessageThreadIsWrittenThere)
{
    SurfaceHost& bridge = *processor->surface->processor;
    std::thread([&] { bridge.saveSetting("takeover", "2"); }).join();
    // The thread has finished, yet nothing is written: the save is queued for the message thread,
    // which this test occupies until waitUntil lets it run.
    EXPECT_FALSE(KorvaneProcessor::settingsFile().exists());
    EXPECT_TRUE(test::waitUntil([] { return KorvaneProcessor::loadSetting("takeover", "x") == "2"; }));

    bridge.saveSetting("takeover", "0"); // on the message thread: at once
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "x"), "0");
}
} // namespace
} // namespace kv
