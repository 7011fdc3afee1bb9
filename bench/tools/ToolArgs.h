#pragma once

// The command line of a bench tool: options "--name" and "--name=value", and
// plain arguments (operands). Each tool asks for what it takes; an argument it
// did not ask for, a value that is not a number in range, --help and -h all
// print the usage and end the program with exit code 2, before any work. The
// operands are asked for after the options.
//
//   kv::bench::ToolArgs args(argc, argv, "korvane_x [--set=INDEX] <file>", "Writes ...");
//   const int set = args.integer("--set", -1, 0, 127);
//   const auto files = args.operands(1, 1, "<file>");
//   args.done();

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kv::bench
{
class ToolArgs
{
public:
    // `synopsis` follows "usage: ", `details` the synopsis (lines, may be empty).
    ToolArgs(int argc, char** argv, const char* synopsis, const char* details)
        : synopsis(synopsis), details(details)
    {
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        taken.assign(args.size(), false);
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h")
                usage(stdout, "");
    }

    // "--name" given on its own.
    bool flag(const char* name)
    {
        bool given = false;
        for (size_t i = 0; i < args.size(); ++i)
        {
            if (args[i] != name)
                continue;
            taken[i] = true;
            given = true;
        }
        return given;
    }

    // The value of "--name=value", nothing when the option is not given.
    std::optional<std::string> value(const char* name)
    {
        const std::string prefix = std::string(name) + "=";
        std::optional<std::string> found;
        for (size_t i = 0; i < args.size(); ++i)
        {
            if (args[i].rfind(prefix, 0) != 0)
                continue;
            if (found)
                fail(std::string(name) + " is given twice");
            taken[i] = true;
            found = args[i].substr(prefix.size());
        }
        return found;
    }

    // "--name=N", a whole number from `min` to `max`; `fallback` when not given.
    int integer(const char* name, int fallback, int min, int max)
    {
        const auto text = value(name);
        return text ? toInteger(*text, name, min, max) : fallback;
    }

    // "--name=X", a number from `min` to `max`; `fallback` when not given.
    double number(const char* name, double fallback, double min, double max)
    {
        const auto text = value(name);
        return text ? toNumber(*text, name, min, max) : fallback;
    }

    // "--name=on" or "--name=off"; `fallback` when not given.
    bool onOff(const char* name, bool fallback)
    {
        const auto text = value(name);
        if (! text)
            return fallback;
        if (*text != "on" && *text != "off")
            fail(std::string(name) + " takes on or off, not '" + *text + "'");
        return *text == "on";
    }

    // The plain arguments, between `min` and `max` of them (`what` names them).
    std::vector<std::string> operands(size_t min, size_t max, const char* what)
    {
        std::vector<std::string> found;
        for (size_t i = 0; i < args.size(); ++i)
        {
            if (taken[i] || looksLikeOption(args[i]))
                continue;
            taken[i] = true;
            found.push_back(args[i]);
        }
        if (found.size() < min)
        {
            // An option the tool does not know may be what was meant in place
            // of the operand: it is named first.
            refuseUnknownOptions();
            fail(std::string("missing ") + what);
        }
        if (found.size() > max)
            fail("too many arguments: '" + found[max] + "'");
        return found;
    }

    // Ends parsing: anything not asked for is an unknown option.
    void done()
    {
        for (size_t i = 0; i < args.size(); ++i)
            if (! taken[i])
                fail((looksLikeOption(args[i]) ? "unknown option '" : "unexpected argument '") + args[i] + "'");
    }

    int toInteger(const std::string& text, const char* what, int min, int max)
    {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
            fail(std::string(what) + " takes a whole number from " + std::to_string(min) + " to "
                 + std::to_string(max) + ", not '" + text + "'");
        return static_cast<int>(v);
    }

    double toNumber(const std::string& text, const char* what, double min, double max)
    {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || ! std::isfinite(v) || v < min || v > max)
            fail(std::string(what) + " takes a number from " + shortText(min) + " to " + shortText(max) + ", not '"
                 + text + "'");
        return v;
    }

    [[noreturn]] void fail(const std::string& why) const { usage(stderr, why); }

private:
    void refuseUnknownOptions() const
    {
        for (size_t i = 0; i < args.size(); ++i)
            if (! taken[i] && looksLikeOption(args[i]))
                fail("unknown option '" + args[i] + "'");
    }

    static bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

    static std::string shortText(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }

    [[noreturn]] void usage(std::FILE* to, const std::string& why) const
    {
        if (! why.empty())
            std::fprintf(to, "%s\n", why.c_str());
        std::fprintf(to, "usage: %s\n%s", synopsis, details);
        std::exit(2);
    }

    const char* synopsis;
    const char* details;
    std::vector<std::string> args;
    std::vector<bool> taken;
};
} // namespace kv::bench
