// The settings file as every processor reads it at construction: whatever it
// holds, each key reads as some text or its fallback, and the next save leaves
// a file that reads back what was saved.

#include "FuzzSupport.h"
#include "processor/PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::scratchHome();
    const juce::File file = kv::KorvaneProcessor::settingsFile();
    kv::fuzz::writeFile(file, data, size);
    for (const char* key : { "highQuality", "followHost", "midiMode", "takeover", "editorScale", "keysVisible" })
        (void) kv::KorvaneProcessor::loadSetting(key, "fallback");

    kv::KorvaneProcessor::saveSetting("takeover", "2");
    kv::fuzz::check(kv::KorvaneProcessor::loadSetting("takeover", "x") == "2", "a save replaces a broken file");
    return 0;
}
