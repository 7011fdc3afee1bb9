// The window-test runner: a small JUCE application that runs every GoogleTest
// test linked into it from inside its message loop, then quits with the
// tests' result.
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
        // From the loop, so the tests can pump it and see windows appear.
        juce::MessageManager::callAsync([this] {
            setApplicationReturnValue(RUN_ALL_TESTS());
            // Quit from a later turn of the loop. The tests pump the loop from
            // inside this job, and those nested dispatches reuse the event
            // loop's list of callbacks, so when this job returns the outer
            // loop may believe it dispatched nothing and wait for the next
            // event before it looks at the quit flag: once a test has used a
            // timer, forever. A message posted now would be drained with this
            // one; the timer's message comes in a turn of its own.
            juce::Timer::callAfterDelay(1, [] { juce::JUCEApplicationBase::quit(); });
        });
    }

    void shutdown() override {}
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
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
