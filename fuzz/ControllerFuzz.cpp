// The controller's messages as they arrive through the link or the host's
// MIDI: control changes on its channel and SysEx of any length. The surface
// takes each without harm; decoding agrees with the controller-message test;
// and a message kept to the head the audio thread queues decodes exactly as
// the whole one.

#include "FuzzSupport.h"
#include "controller/surface/Surface.h"
#include "tests/controller/TestHost.h"

#include <cstring>
#include <memory>

namespace
{
bool sameInput(const kv::protocol::Input& a, const kv::protocol::Input& b)
{
    if (a.kind != b.kind || a.index != b.index || a.value != b.value || a.count != b.count)
        return false;
    return a.count == 0 || std::memcmp(a.payload, b.payload, static_cast<size_t>(a.count)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startMessageManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kv::test::TestHost host;
    // The frames run here, after each input, rather than on the surface's own
    // thread: every display is drawn from the state the input left, and no
    // thread is still drawing while the process tears its statics down.
    static auto surface = std::make_unique<kv::Surface>(host, nullptr, kv::Surface::FrameThread::manual);

    kv::fuzz::Bytes in(data, size);
    while (! in.empty())
    {
        size_t length = 0;
        const uint8_t* bytes = in.take(1 + in.byte() % 64, length);
        const int n = static_cast<int>(length);
        if (n == 0)
            break;

        const auto input = kv::protocol::decode(bytes, n);
        const bool controller = kv::protocol::isControllerMessage(bytes, n);
        kv::fuzz::check(controller || input.kind == kv::protocol::Input::Kind::ignored,
                        "only the controller's messages decode");
        if (! controller)
            continue;

        // The head the audio thread keeps of a long message.
        uint8_t head[kv::protocol::kLongestInput];
        const int kept = std::min(n, kv::protocol::kLongestInput);
        std::memcpy(head, bytes, static_cast<size_t>(kept));
        if (kept < n && bytes[0] == kv::protocol::kSysexStart)
            head[kept - 1] = 0xF7;
        kv::fuzz::check(sameInput(kv::protocol::decode(head, kept), input), "the kept head decodes as the whole");

        surface->handleMessage(juce::MidiMessage(bytes, n));
    }
    for (const auto& pot : surface->pots)
        kv::fuzz::check(pot.raw.load() >= -1 && pot.raw.load() <= 127, "pot positions in range");

    // The jobs the input posted (undo, menu entries, saves, loads) run here,
    // on this, the message thread, so they are exercised too and do not pile up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    surface->frameCycle();
    host.calls.clear();
    host.loads.clear();
    return 0;
}
