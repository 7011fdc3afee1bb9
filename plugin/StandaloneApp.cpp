// The standalone application: the framework's own, except where there is no
// display. The framework's application then dies creating its window (JUCE
// 7.0.5 reads a display that does not exist); this one says how to start it on
// a virtual display and exits with 1 before any window, processor or audio
// device exists.

// The framework's application class is left out of its standalone wrapper
// (this target defines JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP), so that it can be
// compiled here, once, and extended rather than copied.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#define JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP 0
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#include <cstdio>

namespace
{
class KorvaneStandaloneApp final : public juce::StandaloneFilterApp
{
public:
    void initialise(const juce::String& commandLine) override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            const juce::String display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
            const juce::String why = display.isEmpty() ? "DISPLAY is not set" : "cannot open the X display " + display;
            const juce::String app =
                juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
            std::fprintf(stderr,
                         "Korvane: no display to open the window on (%s).\n"
                         "On a machine without a display, start it on a virtual X server:\n"
                         "    xvfb-run -a -s '-screen 0 1440x900x24' %s\n",
                         why.toRawUTF8(), app.toRawUTF8());
            setApplicationReturnValue(1);
            quit();
            return;
        }
        StandaloneFilterApp::initialise(commandLine);
    }
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvaneStandaloneApp();
}
