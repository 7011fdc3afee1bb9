// Pattern XML as set files and the plug-in state carry it: the text passes the
// parser guard, every "Pattern" element is read leniently. The pattern read has
// valid layouts, and its own XML reads back as the same pattern.

#include "FuzzSupport.h"
#include "model/SafeXml.h"
#include "model/pattern/PatternXml.h"

namespace
{
void readOne(const juce::XmlElement& element)
{
    kv::PatternData pattern;
    int index = -1;
    if (! kv::patternFromXml(element, pattern, index))
        return;
    kv::fuzz::checkLayout(pattern);

    const auto written = kv::patternToXml(pattern, std::clamp(index, 0, kv::kNumPatterns - 1));
    kv::PatternData back;
    int backIndex = -1;
    kv::fuzz::check(written != nullptr && kv::patternFromXml(*written, back, backIndex), "written pattern reads");
    kv::fuzz::check(back == pattern, "round trip");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Decoded as the set library decodes a file: UTF-8 when valid, else Windows-1252.
    const juce::String text = juce::String::createStringFromData(data, static_cast<int>(size));
    const auto root = kv::parseWellFormed(text, 16);
    if (root == nullptr)
        return 0;
    readOne(*root);
    for (const auto* child : root->getChildIterator())
        readOne(*child);
    return 0;
}
