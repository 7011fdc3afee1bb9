#include "controller/link/ControllerLink.h"

#include "model/ReadNumber.h"
#include "model/SafeFile.h"

#include "controller/link/ControllerProtocol.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv
{
namespace
{
// Lower-case hexadecimal digits without leading zeros.
juce::String hex(uint64_t value)
{
    char digits[17] = {};
    int n = 16;
    do
    {
        digits[--n] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    return juce::String(digits + n);
}

// The first device whose name contains "Tamberk", any case; empty when none.
juce::String findController(const juce::Array<juce::MidiDeviceInfo>& devices, bool& found)
{
    for (const auto& device : devices)
        if (device.name.containsIgnoreCase("Tamberk"))
        {
            found = true;
            return device.identifier;
        }
    found = false;
    return {};
}

// Lines ended by LF, CR LF or CR; a final terminator starts no new line.
juce::StringArray splitLines(const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto start = p;
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '\r' || c == '\n')
        {
            lines.add(juce::String(start, p));
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            start = p;
        }
        else
            ++p;
    }
    if (! start.isEmpty())
        lines.add(juce::String(start, p));
    return lines;
}

// How long the link's last owner waits for the message thread, in case that
// thread is stuck or no longer dispatches.
constexpr int kMessageThreadWaitMs = 2000;

// A host may release the last instance, and with it the link, on a thread of
// its own while the message thread is inside the link's timer callback.
// stopTimer() keeps further callbacks away but does not wait for a running
// one; a message posted after it is dispatched only once that callback has
// returned.
void waitForARunningTimerCallback()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
        return;
    auto dispatched = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync([dispatched] { dispatched->signal(); }))
        dispatched->wait(kMessageThreadWaitMs);
}
} // namespace

std::shared_ptr<ControllerLink> ControllerLink::acquire()
{
    static juce::CriticalSection lock;
    static std::weak_ptr<ControllerLink> shared;
    const juce::ScopedLock sl(lock);
    auto link = shared.lock();
    if (link == nullptr)
    {
        link = std::make_shared<ControllerLink>();
        shared = link;
    }
    return link;
}

ControllerLink::ControllerLink(std::unique_ptr<ControllerPorts> newPorts, WallClock wallClock)
    : ports(std::move(newPorts)), clock(std::move(wallClock))
{
    // Earlier versions wrote "owner.tmp<hex>" through a hidden framework
    // temporary file, both left behind by a process killed mid-write.
    // The folder is shared with the maker's other programs: only those exact
    // shapes are ours.
    removeStaleWrites(ownerFile().getParentDirectory(), ownerFile().getFileName(),
                      { "owner.tmp#", ".owner_temp#.tmp#" });
    startTimer(kTimerMs);
    rescan();
}

ControllerLink::~ControllerLink()
{
    stopTimer();
    waitForARunningTimerCallback();
    const juce::ScopedLock sl(midiLock);
    if (inputOpen.exchange(false))
        ports->closeInput();
    if (outputOpen.exchange(false))
        ports->closeOutput();
}

double ControllerLink::wallNow() const
{
    return clock ? clock() : (double) juce::Time::currentTimeMillis();
}

juce::String ControllerLink::makeClientId()
{
    return hex((uint64_t) juce::Random().nextInt64()) + hex((uint64_t) juce::Time::getHighResolutionTicks());
}

juce::File ControllerLink::ownerFile()
{
    return userLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("Vessmark Studio")
        .getChildFile("Tamberk Controller")
        .getChildFile("owner.txt");
}

void ControllerLink::join(Client& client, const juce::String& id, const juce::String& label)
{
    {
        const juce::ScopedLock sl(clientsLock);
        ++membership;
        entries.push_back({ &client, id, label });
        if (preferred == nullptr)
            preferred = &client;
    }
    arbitrate(false);
}

void ControllerLink::leave(Client& client)
{
    juce::StringArray ourIds;
    bool wasActive = false;
    bool anyPreferred = false;
    {
        const juce::ScopedLock sl(clientsLock);
        ++membership;
        for (const auto& e : entries)
            ourIds.add(e.id);
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.client == &client; }),
                      entries.end());
        if (preferred == &client)
            preferred = entries.empty() ? nullptr : entries.back().client;
        wasActive = active == &client;
        if (wasActive)
            active = nullptr;
        anyPreferred = preferred != nullptr;
    }
    if (! wasActive)
        return;
    if (anyPreferred)
    {
        arbitrate(true);
        return;
    }
    // Another process may have claimed since our last tick: its fresh file must stay.
    const OwnerRecord record = readOwner();
    if (ourIds.contains(record.id))
        ownerFile().deleteFile();
}

void ControllerLink::claim(Client& client)
{
    {
        const juce::ScopedLock sl(clientsLock);
        preferred = &client;
    }
    arbitrate(true);
}

ControllerLink::OwnerRecord ControllerLink::readOwner() const
{
    OwnerRecord record;
    // Only a regular file no larger than a link ever writes names an owner:
    // whatever else sits behind the name (a FIFO, a device) is never waited
    // on or read without end.
    const auto text = readTextCapped(ownerFile(), kMaxOwnerFileBytes);
    if (! text)
        return record;
    const juce::StringArray lines = splitLines(*text);
    if (lines.size() < 2)
        return record;
    record.id = lines[0].trim();
    record.heartbeat = readLeadingDouble(lines[1]);
    if (! std::isfinite(record.heartbeat))
        record.heartbeat = 0.0;
    record.label = lines.size() > 2 ? lines[2].trim() : juce::String();
    return record;
}

bool ControllerLink::joined(const Client* client) const
{
    return std::any_of(entries.begin(), entries.end(), [client](const Entry& e) { return e.client == client; });
}

bool ControllerLink::clientsChangedSince(int64_t seen) const
{
    const juce::ScopedLock sl(clientsLock);
    return membership != seen;
}

void ControllerLink::arbitrate(bool claimNow)
{
    juce::StringArray ourIds;
    Client* wanted = nullptr;
    juce::String wantedId, wantedLabel;
    int64_t seen = 0;
    {
        const juce::ScopedLock sl(clientsLock);
        seen = membership;
        for (const auto& e : entries)
        {
            ourIds.add(e.id);
            if (e.client == preferred && wanted == nullptr)
            {
                wanted = e.client;
                wantedId = e.id;
                wantedLabel = e.label;
            }
        }
        if (wanted == nullptr)
            wanted = preferred;
    }

    const OwnerRecord record = readOwner();
    const double now = wallNow();
    const double age = now - record.heartbeat;
    // A heartbeat from the future (a damaged file, or the clock set back) must
    // not hold the controller for ever.
    const bool current = record.id.isNotEmpty() && age < kOwnerStaleMs && age > -kOwnerStaleMs;
    const bool ours = ourIds.contains(record.id);
    // A client joined or left while the file was read (a host may destroy a
    // plug-in on its own thread while the timer runs here): that join or
    // leave decided the owner again, and this older decision would undo it.
    if (clientsChangedSince(seen))
        return;

    if ((current && ! claimNow) || wanted == nullptr)
    {
        if (current && ours)
        {
            Client* owning = nullptr;
            {
                const juce::ScopedLock sl(clientsLock);
                for (const auto& e : entries)
                    if (e.id == record.id)
                        owning = e.client;
                foreignOwnerLabel.clear();
            }
            if (wanted != nullptr && wanted != owning)
            {
                // Within one process the preferred client wins over another that holds the file.
                writeOwner(wantedId, wantedLabel);
                makeActive(wanted);
            }
            else
            {
                makeActive(owning);
                if (now - lastOwnerWriteMs >= kHeartbeatMs)
                    writeOwner(record.id, record.label);
            }
        }
        else
        {
            const juce::ScopedLock sl(clientsLock);
            foreignOwnerLabel = current ? record.label : juce::String();
            if (Client* former = std::exchange(active, nullptr))
                former->controllerOwnershipChanged(false);
        }
        return;
    }

    writeOwner(wantedId, wantedLabel);
    {
        const juce::ScopedLock sl(clientsLock);
        foreignOwnerLabel.clear();
    }
    makeActive(wanted);
}

void ControllerLink::makeActive(Client* client)
{
    // Told under the lock, as messages are: once leave() has returned for a
    // client, nothing reaches it, whichever thread left.
    const juce::ScopedLock sl(clientsLock);
    if (client != nullptr && ! joined(client))
        return; // it left since the owner was decided; its leaving decided again
    if (active == client)
        return;
    Client* former = std::exchange(active, client);
    if (former != nullptr)
        former->controllerOwnershipChanged(false);
    if (client != nullptr)
        client->controllerOwnershipChanged(true);
}

void ControllerLink::writeOwner(const juce::String& id, const juce::String& label)
{
    const juce::File target = ownerFile();
    makeFolder(target.getParentDirectory());
    const juce::String text = id + "\r\n" + juce::String((juce::int64) wallNow()) + "\r\n" + label + "\r\n";
    // A temporary file of this write's own: two instances claiming at once
    // each put a whole file there, and the later one holds.
    writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), WriteMode::replace);
    lastOwnerWriteMs = wallNow();
}

void ControllerLink::rescan()
{
    bool inputFound = false, outputFound = false;
    const juce::String wantedInput = findController(ports->inputs(), inputFound);
    const juce::String wantedOutput = findController(ports->outputs(), outputFound);

    bool changed = false;
    {
        const juce::ScopedLock sl(midiLock);
        if (inputOpen && (! inputFound || wantedInput != inputId))
        {
            ports->closeInput();
            inputOpen = false;
            inputId.clear();
            changed = true;
        }
        if (outputOpen && (! outputFound || wantedOutput != outputId))
        {
            ports->closeOutput();
            outputOpen = false;
            outputId.clear();
            changed = true;
        }
        if (! inputOpen && inputFound && ports->openInput(wantedInput, *this))
        {
            inputOpen = true;
            inputId = wantedInput;
            changed = true;
        }
        if (! outputOpen && outputFound && ports->openOutput(wantedOutput))
        {
            outputOpen = true;
            outputId = wantedOutput;
            changed = true;
        }
    }
    if (changed)
        ++generation;
}

void ControllerLink::send(const uint8_t* body, int length)
{
    if (body == nullptr || length < 0)
        return;
    const auto message = juce::MidiMessage::createSysExMessage(body, length);
    const juce::ScopedLock sl(midiLock);
    if (outputOpen)
        ports->sendNow(message);
}

void ControllerLink::sendRow(int display, int row, const uint8_t* data)
{
    uint8_t body[protocol::kRowBodyBytes];
    protocol::packRow(display, row, data, body);
    send(body, protocol::kRowBodyBytes);
}

void ControllerLink::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // The lock is held while the client handles the message, so a client is
    // never removed or replaced in the middle of one.
    const juce::ScopedLock sl(clientsLock);
    if (active != nullptr)
        active->controllerMessage(message);
}

void ControllerLink::timerCallback()
{
    arbitrate(false);
    if (++ticks % kTicksPerScan == 0)
        rescan();
}
} // namespace kv
