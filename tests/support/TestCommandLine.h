#pragma once

// The command line of the GoogleTest binaries, answered as the project's other
// tools answer theirs: GoogleTest's own options work as usual; --help, an
// unknown option, a GoogleTest option with a bad value and any other argument
// print the usage and end with exit code 2, running no test; a filter that
// selects no test fails the run instead of passing it.
//
//   int main(int argc, char** argv)
//   {
//       if (const auto refused = kv::test::parseTestArguments(argc, argv))
//           return *refused;
//       ...
//       return kv::test::runSelectedTests();
//   }

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace kv::test
{
namespace detail
{
inline std::string& programName()
{
    static std::string name = "korvane_tests";
    return name;
}
} // namespace detail

// Takes GoogleTest's options out of the command line; the exit code to end
// with when anything else was given, after the usage.
inline std::optional<int> parseTestArguments(int& argc, char** argv)
{
    if (argc > 0)
    {
        const std::string path = argv[0];
        detail::programName() = path.substr(path.find_last_of('/') + 1);
    }
    // GoogleTest removes what it understood and leaves the rest, printing its
    // own list of options for --help, -h and for its options it could not read.
    testing::InitGoogleTest(&argc, argv);
    if (argc <= 1)
        return std::nullopt;

    // GoogleTest's own words come first.
    std::fflush(stdout);
    const std::string first = argv[1];
    const bool help = first == "--help" || first == "-h" || first == "-?" || first == "/?";
    std::FILE* to = help ? stdout : stderr;
    if (! help)
    {
        const char* what = first.find("-gtest_") <= 1 ? "unknown GoogleTest option or bad value"
                           : first[0] == '-'          ? "unknown option"
                                                      : "unexpected argument";
        std::fprintf(to, "%s: %s '%s'\n", detail::programName().c_str(), what, first.c_str());
    }
    std::fprintf(to,
                 "usage: %s [--gtest_filter=PATTERN] [--gtest_... options]\n"
                 "Runs the tests; --help lists GoogleTest's options. A filter that selects no test fails.\n",
                 detail::programName().c_str());
    return 2;
}

// RUN_ALL_TESTS(), failing a run that a filter left without a test. Listing
// (--gtest_list_tests) lists what matches, none included, and passes.
inline int runSelectedTests()
{
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ! GTEST_FLAG_GET(list_tests) && testing::UnitTest::GetInstance()->test_to_run_count() == 0)
    {
        std::fprintf(stderr, "%s: no test matches --gtest_filter=%s\n", detail::programName().c_str(),
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return result;
}
} // namespace kv::test
