// The window-test runner: a small JUCE application that runs every GoogleTest
// test linked into it while it initialises (the tests pump the message loop
// themselves), then quits with the tests' result.
//
// Why an application: on Linux the framework installs its X error handlers
// only for a JUCEApplication, and without them the first desktop window of a
// plain test binary dies on an X error. Focus, popup menus, isShowing() and
// keyboard input need such a real window; everything else belongs in the
// headless korvane_tests.
//
// Adding a window test:
//   1. write a test file with TEST_F(WindowTest, ...) (window/WindowTest.h:
//      show(), click(), the theme's look-and-feel; pump() and waitUntil() from
//      processor/ProcessorFixture.h, and the processor fixture itself);
//   2. add it from its folder's CMakeLists.txt with
//        target_sources(korvane_window_tests PRIVATE MyWindowTest.cpp)
//   ctest runs the whole binary as the one test WindowTests, on a virtual
//   display through window/run-window-tests.sh; run some by hand with
//     tests/window/run-window-tests.sh build/release/tests/window/korvane_window_tests --gtest_filter='My*'
//
// Tests run on the message thread, one after another in this one process;
// each must leave no window or menu open behind it.
#include "support/TestCommandLine.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
class WindowTestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Korvane window tests"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        // The tests pump the message loop themselves (runDispatchLoopUntil),
        // so they run here, before the application's own loop, and not from a
        // job posted to it. Pumped from inside the dispatch of a job, the
        // framework's Linux event loop loses its list of pending events, and
        // after the quit it waits for an event that may never come: without a
        // window or timer left, the runner hung.
        setApplicationReturnValue(kv::test::runSelectedTests());
        quit();
    }

    void shutdown() override {}
};
} // namespace

int main(int argc, char** argv)
{
    if (const auto refused = kv::test::parseTestArguments(argc, argv))
        return *refused;
    if (testing::GTEST_FLAG(list_tests))
        return kv::test::runSelectedTests();
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "The window tests need an X display: run them through tests/window/run-window-tests.sh\n");
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new WindowTestApplication();
    };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
