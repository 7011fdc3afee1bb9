// The standalone application: the framework's own, except for what it is told
// and where there is no display. It answers --help, and refuses any other
// argument, with its usage and exit code 2, as every command of the project
// does. Where there is no display the framework's application dies creating
// its window (JUCE 7.0.5 reads a display that does not exist); this one says
// how to start it on a virtual display and exits with 1. Both before any
// window, processor or audio device exists. When the desktop or a terminal
// ends it (SIGTERM, SIGINT, SIGHUP) it quits as the window's close button
// does, saving the instance's state first (plugin/QuitSignals.h).

// The framework's application class is left out of its standalone wrapper
// (this target defines JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP), so that it can be
// compiled here, once, and extended rather than copied.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#define JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP 0
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#include "plugin/JackMessages.h"
#include "plugin/QuitSignals.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* kUsage =
    "usage: Korvane [--help]\n"
    "Starts the drum machine in its window. The audio device and the MIDI input are\n"
    "chosen under Options, Audio/MIDI Settings...; it needs an X display (without one:\n"
    "xvfb-run -a -s '-screen 0 1440x900x24' Korvane).\n";

// The exit code the command line asks to end with at once, or -1 to start:
// the usage for --help (on stdout), any other argument refused (on stderr).
int answerCommandLine(const juce::StringArray& arguments)
{
    if (arguments.contains("--help") || arguments.contains("-h"))
    {
        std::fputs(kUsage, stdout);
        return 2;
    }
    if (arguments.isEmpty())
        return -1;
    const juce::String& first = arguments[0];
    std::fprintf(stderr, "Korvane: %s '%s'\n%s", first.startsWith("-") ? "unknown option" : "unexpected argument",
                 first.toRawUTF8(), kUsage);
    return 2;
}

class KorvaneStandaloneApp final : public juce::StandaloneFilterApp
{
public:
    void initialise(const juce::String& commandLine) override
    {
        if (const int code = answerCommandLine(getCommandLineParameterArray()); code >= 0)
        {
            setApplicationReturnValue(code);
            quit();
            return;
        }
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
        kv::quietMissingJackServer();
        keepAwayFromAnUnreadableSettingsFile();
        // The framework's own quit request saves the state, and cancels any
        // open dialog first.
        kv::quitOnEndingSignals([this] { systemRequestedQuit(); });
        StandaloneFilterApp::initialise(commandLine);
    }

    void shutdown() override
    {
        kv::stopListeningForEndingSignals();
        StandaloneFilterApp::shutdown();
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
