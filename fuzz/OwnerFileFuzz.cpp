// The owner file as every running instance reads it several times a second:
// whatever another process (or a damaged disk) left there, arbitration decides
// an owner without crashing, and when this process takes the controller the
// file it leaves names it.

#include "FuzzSupport.h"
#include "controller/link/ControllerLink.h"
#include "tests/controller/FakePorts.h"

namespace
{
struct Client final : kv::ControllerLink::Client
{
    void controllerMessage(const juce::MidiMessage&) override {}
    void controllerOwnershipChanged(bool) override {}
};

constexpr double kNow = 1.7e12;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startMessageManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kv::ControllerLink link(std::make_unique<kv::test::FakePorts>(std::make_shared<kv::test::PortState>()),
                                   [] { return kNow; });
    static Client client;
    static const bool joined = [] { link.join(client, "fuzzclient", "Fuzz"); return true; }();
    (void) joined;

    kv::fuzz::writeFile(kv::ControllerLink::ownerFile(), data, size);
    link.arbitrate(false);
    const bool ours = [&] { const juce::ScopedLock sl(link.clientsLock); return link.active == &client; }();
    if (ours)
    {
        const auto lines = juce::StringArray::fromLines(kv::ControllerLink::ownerFile().loadFileAsString());
        kv::fuzz::check(lines.size() >= 3 && lines[0] == "fuzzclient", "the owner file names its owner");
    }
    return 0;
}
