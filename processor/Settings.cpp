// The program's own options: one small XML file shared by every instance that
// runs under the same user, read and rewritten one key at a time.

#include "processor/PluginProcessor.h"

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
// How long a save waits for another process's save of the same file. A save
// takes milliseconds; one that holds the lock this long is stuck, and this
// save then fails (and says so) rather than hang the caller.
constexpr int kCrossProcessWaitMs = 3000;

// Within one process saves take turns on this lock. The lock across
// processes would not do for that: the system's file locks belong to a
// process, not a thread, so two threads of one process both hold it.
juce::CriticalSection& saveLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// One lock across processes for each settings file (each home folder).
juce::String crossProcessLockName(const juce::File& file)
{
    return "korvane-settings-" + juce::String::toHexString(file.getFullPathName().hashCode64());
}

// The file's root element, or null when the file is missing, unreadable, not
// a regular file, too large, or not one complete XML document.
std::unique_ptr<juce::XmlElement> readSettings()
{
    const auto text = readTextCapped(KorvaneProcessor::settingsFile(), kMaxSettingsBytes);
    return text ? parseWellFormed(*text, kMaxNesting) : nullptr;
}

// Under both locks: the file as it is now, with one key changed.
bool rewriteWithKey(const juce::File& file, const char* key, const juce::String& value)
{
    auto root = readSettings();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>(kNewRootName);
    root->setAttribute(key, value);
    return writeXmlFile(*root, file, WriteMode::replace) == WriteResult::written;
}
} // namespace

juce::File KorvaneProcessor::settingsFile()
{
    return userLocation(juce::File::userApplicationDataDirectory)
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

bool KorvaneProcessor::saveSetting(const char* key, const juce::String& value)
{
    const juce::File file = settingsFile();
    bool saved = false;
    {
        const juce::ScopedLock sl(saveLock());
        // The file is read again under the lock that other processes take
        // too, so a key another instance saved a moment ago is kept.
        juce::InterProcessLock crossProcess(crossProcessLockName(file));
        if (makeFolder(file.getParentDirectory()) && crossProcess.enter(kCrossProcessWaitMs))
        {
            saved = rewriteWithKey(file, key, value);
            crossProcess.exit();
        }
    }
    if (! saved)
        ++settingsSaveFailures();
    return saved;
}

std::atomic<juce::int64>& KorvaneProcessor::settingsSaveFailures()
{
    static std::atomic<juce::int64> failures { 0 };
    return failures;
}

void KorvaneProcessor::removeStaleSettingsWrites()
{
    // Earlier versions wrote through the framework's temporary files.
    removeStaleWrites(settingsFile().getParentDirectory(), { "settings_temp*.xml" });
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
