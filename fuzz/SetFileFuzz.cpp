// A user set file as the library's folder scan meets it: size cap, parser
// guard, reader. Whatever it holds, a listed set has every value valid for its
// parameter and every track a valid layout, and writing it and reading it
// back gives the same set.

#include "FuzzSupport.h"
#include "model/Params.h"
#include "sets/SetLibrary.h"

namespace
{
void checkValid(const kv::Set& set)
{
    const auto& catalogue = kv::params();
    for (size_t i = 0; i < set.values.size(); ++i)
        kv::fuzz::checkValue(catalogue[i], set.values[i]);
    for (const auto& pattern : set.patterns)
        kv::fuzz::checkLayout(pattern);
    kv::fuzz::check(set.name.length() <= kv::kMaxSetNameLength, "name length");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::scratchHome();
    static kv::SetLibrary library;
    const juce::File file = kv::SetLibrary::userFolder().getChildFile("Fuzz.kvset");
    kv::fuzz::writeFile(file, data, size);
    library.rescanUser();
    if (library.userSets.empty())
        return 0;

    const kv::Set& read = library.userSets.front();
    checkValid(read);

    // What the program writes of it reads back as the same set.
    const juce::File again = kv::SetLibrary::userFolder().getChildFile("Again.kvset");
    kv::fuzz::check(kv::writeSetFile(read, again), "set written");
    const auto xml = juce::parseXML(again);
    kv::Set back;
    kv::fuzz::check(xml != nullptr && kv::setFromXml(*xml, back), "written set reads");
    kv::fuzz::check(back.name == read.name && back.values == read.values && back.patterns == read.patterns,
                    "round trip");
    again.deleteFile();
    return 0;
}
