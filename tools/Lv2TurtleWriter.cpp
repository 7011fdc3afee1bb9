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
// The framework also writes the maker's homepage and mail address when the
// plug-in names none, as empty references, which every reader resolves to
// the file itself ("Author Email: file:///.../dsp.ttl"); those lines are
// dropped, so the metadata names the maker and nothing false.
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

int writeTurtle(const char* libraryPath)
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
    // The library stays loaded: its framework tears down at exit.
    return recall->write(libraryPath);
}

bool isEmptyReference(const std::string& line)
{
    return line == "\t\tfoaf:homepage <> ;" || line == "\t\tfoaf:mbox <> ;";
}

bool dropEmptyReferences(const std::filesystem::path& turtle)
{
    std::ifstream in(turtle);
    if (! in)
        return false;
    std::ostringstream kept;
    for (std::string line; std::getline(in, line);)
        if (! isEmptyReference(line))
            kept << line << '\n';
    in.close();
    std::ofstream out(turtle, std::ios::trunc);
    out << kept.str();
    return static_cast<bool>(out);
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

    int result = writeTurtle(argv[1]);
    if (result == 0 && ! dropEmptyReferences(std::filesystem::path(argv[1]).parent_path() / "dsp.ttl"))
    {
        std::fprintf(stderr, "cannot rewrite dsp.ttl beside %s\n", argv[1]);
        result = 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
