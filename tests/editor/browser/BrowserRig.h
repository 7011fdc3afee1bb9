#pragma once

#include "editor/WidgetFixture.h"
#include "editor/browser/SetBrowser.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kv::test
{
// A mouse event on `component` at `at` (its own pixels), pressed there, with
// no button held: what a release or a move delivers.
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> at, bool dragged = false, int clicks = 1)
{
    return mouseEvent(component, at, at, juce::ModifierKeys(), dragged, clicks);
}

// Sets (or, with nullptr, removes) an environment variable for the scope's
// lifetime and puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    juce::String name;
    juce::String previous;
    bool hadPrevious = false;
};

// A processor in a temporary home and a set browser on it at the content's
// size (1480 x 920), hidden as the content builds it, on a clock the test
// moves. The library is rescanned, so user sets of earlier tests are gone;
// the trash is the one in that home.
class BrowserRig
{
public:
    BrowserRig();
    ~BrowserRig();

    // Writes "<name>.kvset" holding the INIT set named `name`; the library
    // sees it after a rescan.
    juce::File addUserSet(const juce::String& name);
    // Rescans the user folder and loads the user set called `name`.
    void loadUser(const juce::String& name);
    // The names the browser lists now, in order.
    juce::StringArray listed() const;
    // The name of the selected entry, or "(none)".
    juce::String selectedName() const;

    TempHome home;
    ScopedEnvironment dataHome { "XDG_DATA_HOME", nullptr };
    std::unique_ptr<KorvaneProcessor> processor;
    std::unique_ptr<SetBrowser> browser;
    int closes = 0;
    double nowMs = 1000.0;
};
} // namespace kv::test
