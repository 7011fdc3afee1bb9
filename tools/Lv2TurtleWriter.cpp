// Writes the LV2 bundle's Turtle files once the plug-in is linked: the
// framework's plug-in side writes them itself when asked through its own
// extension, as the framework's helper asks it. The build runs this program in
// that helper's place.
//
// Asked, the plug-in instantiates itself and its editor, which read and write
// the settings file and the controller's owner folder under HOME. At build time
// that would be the builder's own home (leaving, among others, a settings file
// that fixes the editor's scale before the player ever opened it), so the
// plug-in runs with HOME pointed at a temporary folder, removed afterwards.
//
// What the framework (JUCE 7.0.5) writes is then mended line by line where
// it says something false or something the LV2 vocabulary does not allow, so
// that the LV2 validator (lv2_validate) finds nothing in the bundle while
// hosts read what they read before (kLineFixes says each case):
//   - the maker's homepage and mail address, written as empty references
//     when the plug-in names none, which every reader resolves to the file
//     itself ("Author Email: file:///.../dsp.ttl");
//   - parameters marked with port properties (enumeration, toggled), which
//     belong to ports: hosts take a parameter's kind from its range and its
//     scale points, which stay;
//   - the plug-in's maintainer and release, stated of a subject not said to
//     be a project;
//   - the editor's "no user resize" listed as extension data and its options
//     interface as a feature (each is the other kind; both stay where they
//     belong);
//   - the presets' factory-set property, used but never declared.
//
//   korvane_lv2_turtle <bundle>/<plug-in library>

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace
{
// The extension the framework's plug-in side answers with its Turtle writer.
constexpr const char* kTurtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*write)(const char* libraryPath);
};

// Loads the plug-in, has it write its Turtle files and tells its URI.
int writeTurtle(const char* libraryPath, std::string& pluginUri)
{
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", libraryPath, dlerror());
        return 1;
    }
    const auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
    const auto* recall = descriptor != nullptr && descriptor->extension_data != nullptr
                             ? static_cast<const TurtleRecall*>(descriptor->extension_data(kTurtleRecallUri))
                             : nullptr;
    if (recall == nullptr || recall->write == nullptr)
    {
        std::fprintf(stderr, "%s does not write its own Turtle files\n", libraryPath);
        return 1;
    }
    pluginUri = descriptor->URI;
    // The library stays loaded: its framework tears down at exit.
    return recall->write(libraryPath);
}

// One line of the framework's output and what becomes of it.
struct LineFix
{
    const char* file;        // in the bundle
    const char* predicate;   // the statement the line belongs to
    const char* line;        // as the framework writes it
    const char* replacement; // null: the line is dropped
};

constexpr LineFix kLineFixes[] = {
    // The maker's homepage and mail address, when the plug-in names none.
    { "dsp.ttl", "doap:maintainer", "\t\tfoaf:homepage <> ;", nullptr },
    { "dsp.ttl", "doap:maintainer", "\t\tfoaf:mbox <> ;", nullptr },
    // Port properties given to parameters (choices, and switches among them).
    { "dsp.ttl", "lv2:portProperty", "\tlv2:portProperty lv2:enumeration , lv2:toggled ;", nullptr },
    { "dsp.ttl", "lv2:portProperty", "\tlv2:portProperty lv2:enumeration ;", nullptr },
    // The plug-in carries a maintainer and a release, which a project has.
    { "dsp.ttl", "a", "\ta lv2:InstrumentPlugin ;", "\ta lv2:InstrumentPlugin , doap:Project ;" },
    // A feature among the extension data, and extension data among the features.
    { "ui.ttl", "lv2:extensionData", "\t\tui:noUserResize ,", nullptr },
    { "ui.ttl", "lv2:optionalFeature", "\t\topts:interface ,", nullptr },
};

// The predicate of the statement a line belongs to: the first word of the
// last line that started one (one tab in), as the framework lays them out.
std::string predicateOf(const std::string& line, const std::string& current)
{
    if (line.size() < 2 || line[0] != '\t' || line[1] == '\t')
        return current;
    const std::size_t end = line.find_first_of(" \t", 1);
    return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

const LineFix* fixOf(const std::string& file, const std::string& predicate, const std::string& line)
{
    for (const LineFix& fix : kLineFixes)
        if (file == fix.file && line == fix.line && predicate == fix.predicate)
            return &fix;
    return nullptr;
}

// Reads a file of the bundle, lets `edit` rewrite its text and writes it back.
template <typename Edit>
bool rewrite(const std::filesystem::path& turtle, Edit edit)
{
    std::ifstream in(turtle);
    if (! in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    const std::string kept = edit(text.str());
    std::ofstream out(turtle, std::ios::trunc);
    out << kept;
    return static_cast<bool>(out);
}

std::string applyLineFixes(const char* file, const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream kept;
    std::string predicate;
    for (std::string line; std::getline(in, line);)
    {
        // A line inside a statement belongs to it; one that starts a
        // statement is judged as its own.
        predicate = predicateOf(line, predicate);
        const LineFix* fix = fixOf(file, predicate, line);
        if (fix == nullptr)
            kept << line << '\n';
        else if (fix->replacement != nullptr)
            kept << fix->replacement << '\n';
    }
    return kept.str();
}

// The presets say which factory set each one loads through this property of
// the plug-in's own (the framework's program index), which the bundle never
// declares.
std::string declareProgramProperty(const std::string& pluginUri, const std::string& manifest)
{
    const std::string property = "<" + pluginUri + ":Program>";
    if (manifest.find(property) == std::string::npos)
        return manifest;
    return manifest + property
           + "\n"
             "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
             "\trdfs:label \"factory set\" ;\n"
             "\trdfs:comment \"The factory set a preset loads, by its number from 0.\" .\n";
}

bool mendTurtle(const std::filesystem::path& bundle, const std::string& pluginUri)
{
    for (const char* file : { "dsp.ttl", "ui.ttl" })
        if (! rewrite(bundle / file, [file](const std::string& text) { return applyLineFixes(file, text); }))
            return false;
    return rewrite(bundle / "manifest.ttl",
                   [&](const std::string& text) { return declareProgramProperty(pluginUri, text); });
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <plug-in library>\n", argv[0]);
        return 2;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-lv2-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("temporary home");
        return 1;
    }
    setenv("HOME", pattern.c_str(), 1);

    std::string pluginUri;
    int result = writeTurtle(argv[1], pluginUri);
    if (result == 0 && ! mendTurtle(std::filesystem::path(argv[1]).parent_path(), pluginUri))
    {
        std::fprintf(stderr, "cannot rewrite the Turtle files beside %s\n", argv[1]);
        result = 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
