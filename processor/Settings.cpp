// The program's own options: one small XML file shared by every instance that
// runs under the same user, read and rewritten one key at a time.

#include "processor/PluginProcessor.h"

#include "model/ReplaceFile.h"
#include "model/SafeXml.h"

namespace kv
{
namespace
{
const char* const kNewRootName = "KorvaneSettings";

// Six short attributes fit in a few hundred bytes; a larger file is not ours.
constexpr juce::int64 kMaxSettingsBytes = 64 * 1024;
// The program's file is one element; a foreign root may carry a few levels more.
constexpr int kMaxNesting = 16;

// Saves read, change and rewrite the whole file; within one process they take
// turns, so two threads saving different keys never lose one of them.
juce::CriticalSection& saveLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// The file's root element, or null when the file is missing, unreadable or not
// XML. Parsed from the text, so the parser opens no other file.
std::unique_ptr<juce::XmlElement> readSettings()
{
    const auto text = readTextCapped(KorvaneProcessor::settingsFile(), kMaxSettingsBytes);
    if (! text || ! safeToParse(*text, kMaxNesting))
        return nullptr;
    juce::XmlDocument document(*text);
    return document.getDocumentElement();
}
} // namespace

juce::File KorvaneProcessor::settingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("Vessmark Studio")
        .getChildFile("Korvane")
        .getChildFile("settings.xml");
}

juce::String KorvaneProcessor::loadSetting(const char* key, const juce::String& fallback)
{
    const auto root = readSettings();
    if (root == nullptr || ! root->hasAttribute(key))
        return fallback;
    return root->getStringAttribute(key);
}

void KorvaneProcessor::saveSetting(const char* key, const juce::String& value)
{
    const juce::ScopedLock sl(saveLock());
    auto root = readSettings();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>(kNewRootName);
    root->setAttribute(key, value);

    const juce::File file = settingsFile();
    if (! file.getParentDirectory().createDirectory())
        return;
    // A temporary sibling with a unique name, moved over the file in one step:
    // another process saving at the same moment never shares it, and a failed
    // write leaves the old file whole.
    const juce::TemporaryFile temp(file);
    if (root->writeTo(temp.getFile()))
        replaceFile(temp.getFile(), file);
}

void KorvaneProcessor::setFollowHost(bool on)
{
    engine.shared.followHost = on;
    saveSetting("followHost", on ? "1" : "0");
}

void KorvaneProcessor::setHighQuality(bool on)
{
    if (highQuality.exchange(on) == on)
        return;
    // No audio callback runs while processing is suspended; the lock keeps a
    // host's prepareToPlay on another thread out as well.
    suspendProcessing(true);
    {
        const juce::ScopedLock sl(prepareLock);
        engine.prepare(sampleRate, blockSize, on);
    }
    suspendProcessing(false);
    saveSetting("highQuality", on ? "1" : "0");
}
} // namespace kv
