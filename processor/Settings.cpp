// The program's own options: one small XML file shared by every instance that
// runs under the same user, read and rewritten one key at a time.

#include "processor/PluginProcessor.h"

#include "model/FolderLock.h"
#include "model/SafeXml.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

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
// takes milliseconds; one that holds the lock this long is stuck (a stopped
// process, a debugger), and this save then fails and says so.
constexpr int kCrossProcessWaitMs = 3000;
// How long the message thread tries the lock itself. Beyond that the save is
// finished by the writer thread below, so a stuck holder never freezes the
// window.
constexpr int kMessageThreadWaitMs = 20;

// The file's root element, or null when the file is missing, unreadable, not
// a regular file, too large, or not one complete XML document.
std::unique_ptr<juce::XmlElement> readSettings()
{
    const auto text = readTextCapped(KorvaneProcessor::settingsFile(), kMaxSettingsBytes);
    return text ? parseWellFormed(*text, kMaxNesting) : nullptr;
}

using Changes = std::map<juce::String, juce::String>;

// Under the folder's lock: the file as it is now, with these keys changed.
// The file is read again under the lock that other processes take too, so a
// key another instance saved a moment ago is kept.
bool rewriteWithKeys(const juce::File& file, const Changes& changes)
{
    auto root = readSettings();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>(kNewRootName);
    for (const auto& [key, value] : changes)
        root->setAttribute(key, value);
    return writeXmlFile(*root, file, WriteMode::replace) == WriteResult::written;
}

// Takes the settings folder's lock for up to `waitMs` and writes the changes;
// `busy` tells a lock another holder kept from a folder that cannot be written.
bool saveLocked(const Changes& changes, int waitMs, bool& busy)
{
    const juce::File file = KorvaneProcessor::settingsFile();
    const juce::File folder = file.getParentDirectory();
    FolderLock lock(folder);
    const FolderLock::Result result = makeFolder(folder) ? lock.tryFor(waitMs) : FolderLock::Result::unavailable;
    busy = result == FolderLock::Result::busy;
    return result == FolderLock::Result::taken && rewriteWithKeys(file, changes);
}

// Saves that met the lock held while on the message thread, finished on a
// thread of their own. A later value of a key replaces one still waiting;
// while any wait, later saves from the message thread queue behind them, so
// an older value is never written over a newer one. What waits when the
// process ends is still written (within the same wait) before it ends.
class SettingsWriter
{
public:
    static SettingsWriter& get()
    {
        static SettingsWriter writer;
        return writer;
    }

    ~SettingsWriter()
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Whether a deferred save is still queued or being written.
    bool waiting()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return ! pending.empty() || writing;
    }

    void defer(const juce::String& key, const juce::String& value)
    {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            pending[key] = value;
            if (! worker.joinable())
                worker = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

private:
    SettingsWriter() = default;

    void run()
    {
        std::unique_lock<std::mutex> guard(mutex);
        for (;;)
        {
            wake.wait(guard, [this] { return stopping || ! pending.empty(); });
            if (pending.empty())
                return;
            Changes batch;
            batch.swap(pending);
            writing = true;
            guard.unlock();
            bool busy = false;
            if (! saveLocked(batch, kCrossProcessWaitMs, busy))
                ++KorvaneProcessor::settingsSaveFailures();
            guard.lock();
            writing = false;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    Changes pending;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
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
    SettingsWriter& writer = SettingsWriter::get();
    const bool messageThread = onMessageThread();
    if (! (messageThread && writer.waiting()))
    {
        bool busy = false;
        if (saveLocked({ { key, value } }, messageThread ? kMessageThreadWaitMs : kCrossProcessWaitMs, busy))
            return true;
        if (! (messageThread && busy))
        {
            ++settingsSaveFailures();
            return false;
        }
    }
    writer.defer(key, value);
    return true;
}

std::atomic<juce::int64>& KorvaneProcessor::settingsSaveFailures()
{
    static std::atomic<juce::int64> failures { 0 };
    return failures;
}

void KorvaneProcessor::removeStaleSettingsWrites()
{
    // Earlier versions wrote through the framework's temporary file, and that
    // through one of its own.
    removeStaleWrites(settingsFile().getParentDirectory(), settingsFile().getFileName(),
                      { "settings_temp#.xml", "settings_temp#_temp#.xml" });
    // Earlier versions locked through the framework's lock file in the
    // system's temporary folder, named for this settings file, and never
    // removed it.
    const juce::String oldLock =
        "korvane-settings-" + juce::String::toHexString(settingsFile().getFullPathName().hashCode64());
    for (const char* temporaryFolder : { "/var/tmp", "/tmp" })
        juce::File(temporaryFolder).getChildFile(oldLock).deleteFile();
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
