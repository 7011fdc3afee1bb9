#pragma once

#include "controller/FakePorts.h"
#include "controller/TestHost.h"
#include "controller/surface/Surface.h"
#include "support/TempHome.h"

#include <memory>
#include <vector>

// Named states of the controller's displays, shared by the golden test and the
// picture tool (bench/tools/DisplayShots.cpp): each state sets up a surface on the
// stand-in processor and names the display its golden frame shows.

namespace kv::test
{
// A surface on the stand-in processor, its own meter copy and a stopped clock,
// for drawing displays in a known state. HOME is a fresh folder with no user
// sets (the library's user row is rescanned from it), so states do not depend
// on what ran before them in the same process.
struct DisplayRig
{
    static constexpr double kTime = 100000.0; // the surface's clock, ms

    DisplayRig();

    // Step `step` of `track` in the current pattern.
    void setStep(int track, int step, const Step& s);
    void setLength(int track, int length);
    // A parameter's plain value, stored as given (no clamping).
    void setValue(int index, float value);
    void showSection(int sectionIndex, int pageIndex);
    // The transport playing for the drawing: the engine's flag and the meter copy.
    void setPlaying(bool on);
    // Writes user sets with these names into the user folder and rescans it.
    void addUserSets(const juce::StringArray& names);

    // Display `display` drawn into a new canvas of its height.
    std::unique_ptr<OledCanvas> draw(int display) const;

    TempHome home;
    TestHost host;
    std::shared_ptr<PortState> ports = std::make_shared<PortState>();
    std::shared_ptr<ControllerLink> link;
    std::unique_ptr<Surface> surface;
    Meters meters;
};

struct DisplayState
{
    const char* name; // also the golden's file name: tests/goldens/displays/<name>.pbm
    int display;      // the display the golden shows
    void (*setUp)(DisplayRig&);
};

const std::vector<DisplayState>& displayStates();

// The state of that name, or null.
const DisplayState* findDisplayState(const juce::String& name);
} // namespace kv::test
