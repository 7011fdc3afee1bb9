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
#include <filesystem>
#include <system_error>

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
        keepAwayFromAnUnreadableSettingsFile();
        StandaloneFilterApp::initialise(commandLine);
    }

private:
    // The wrapper's own settings file (the audio device, the window's place)
    // is read by the framework with a blocking open and no size limit: a FIFO
    // behind its name would keep the window from ever showing, a device
    // behind it exhaust the memory. Then the wrapper starts from its defaults
    // and writes nothing, leaving whatever is there alone.
    void keepAwayFromAnUnreadableSettingsFile()
    {
        constexpr juce::int64 kMaxWrapperSettingsBytes = 4 * 1024 * 1024;
        juce::PropertiesFile::Options options = appProperties.getStorageParameters();
        const juce::File file = options.getDefaultFile();
        std::error_code error;
        const std::filesystem::path path(file.getFullPathName().toStdString());
        const auto status = std::filesystem::status(path, error);
        if (error || ! std::filesystem::exists(status)
            || (std::filesystem::is_regular_file(status) && file.getSize() <= kMaxWrapperSettingsBytes))
            return;
        options.folderName = file.getParentDirectory().getChildFile(".korvane-unreadable-settings").getFullPathName();
        options.doNotSave = true;
        appProperties.setStorageParameters(options);
    }
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvaneStandaloneApp();
}
