/*
 * Converts a Set to an XML tree and back, and hands the tree to the file writer. Reading fills a
 * separate Set that starts from the defaults of Set::init, and moves it over the caller's only
 * once the root tag has been accepted, so a refused tree changes nothing. Parameters are matched
 * by id and patterns by the index they carry; when one occurs twice, the later element wins.
 */
#include "sets/Set.h"

#include "model/SafeXml.h"

#include "model/ReadNumber.h"
#include "model/pattern/PatternXml.h"

#include <cfloat>
#include <cmath>

namespace kv
{
namespace
{
constexpr uint64_t kInitKickWord = 0x3800080DDull; // on, velocity 110
constexpr uint64_t kInitHatWord = 0x3800080B5ull;  // on, velocity 90

// Doubles at or above this magnitude round to infinity as floats: halfway
// between FLT_MAX and 2^128, where round-to-even goes up.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// Built once, because making an Identifier from text looks it up in JUCE's shared string pool, and
// the parameter loops would repeat that for each element.
const juce::Identifier kVersionAttr { "version" };
const juce::Identifier kNameAttr { "name" };
const juce::Identifier kCategoryAttr { "category" };
const juce::Identifier kIdAttr { "id" };
const juce::Identifier kValueAttr { "value" };

// A stored value brought into its parameter's range: non-finite values take
// the default, then the range clamp, then whole numbers for non-Float kinds.
float sanitise(const ParamInfo& info, double read)
{
    // Tested on the double, before the cast: 1e39 is finite here but has no float, so it takes the
    // default, while 1e38 passes and is left to validValue.
    if (!std::isfinite(read) || std::fabs(read) >= kFloatOverflow)
        return info.def;
    return validValue(info, static_cast<float>(read));
}

// Ids that paramIndex does not know are skipped. A missing value attribute counts as 0 and still
// goes through sanitise.
void readParam(const juce::XmlElement& element, Set& set)
{
    const int i = paramIndex(element.getStringAttribute(kIdAttr));
    if (i < 0)
        return;
    double read = 0.0;
    if (element.hasAttribute(kValueAttr))
    {
        read = readLeadingDouble(element.getStringAttribute(kValueAttr));
    }
    set.values[static_cast<size_t>(i)] = sanitise(params()[static_cast<size_t>(i)], read);
}

void readPatterns(const juce::XmlElement& element, Set& set)
{
    for (const auto* child : element.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("Pattern"))
            continue;
        PatternData pattern;
        int index = 0;
        // The index is used without a further check, so true from patternFromXml has to mean
        // 0..kNumPatterns - 1. On false the slot keeps what it had.
        if (patternFromXml(*child, pattern, index))
            set.patterns[static_cast<size_t>(index)] = std::move(pattern);
    }
}
} // namespace

Set Set::init()
{
    Set set;
    const auto& list = params();
    for (size_t i = 0; i < set.values.size(); ++i)
        set.values[i] = list[i].def;

    PatternData& first = set.patterns[0];
    first.name = "INIT";
    for (size_t step : { 0, 4, 8, 12 })
        first.tracks[kTrackKick].steps[step] = kInitKickWord;
    for (size_t step : { 2, 6, 10, 14 })
        first.tracks[kTrackHat].steps[step] = kInitHatWord;
    return set;
}

std::unique_ptr<juce::XmlElement> setToXml(const Set& set)
{
    auto root = std::make_unique<juce::XmlElement>("KorvaneSet");
    // setFromXml consults neither the version nor the category; what it reads lands in the user
    // row regardless.
    root->setAttribute(kVersionAttr, 1);
    root->setAttribute(kNameAttr, set.name);
    root->setAttribute(kCategoryAttr, kCategoryNames[kUserCategory]);

    const auto& list = params();
    for (size_t i = 0; i < set.values.size(); ++i)
    {
        auto* param = root->createNewChildElement("Param");
        param->setAttribute(kIdAttr, list[i].id);
        // The double form keeps every bit of the float (see XmlElement::setAttribute).
        param->setAttribute(kValueAttr, static_cast<double>(set.values[i]));
    }

    auto* patterns = root->createNewChildElement("Patterns");
    for (int p = 0; p < kNumPatterns; ++p)
    {
        const PatternData& pattern = set.patterns[static_cast<size_t>(p)];
        // Empty unnamed patterns are left out, so p goes along to keep the others in their slots.
        // The tree takes ownership of the released element.
        if (pattern.hasNotes() || pattern.name.isNotEmpty())
            patterns->addChildElement(patternToXml(pattern, p).release());
    }
    return root;
}

bool setFromXml(const juce::XmlElement& xml, Set& set)
{
    if (!xml.getTagName().equalsIgnoreCase("KorvaneSet"))
        return false;

    // Parameters the tree does not mention keep their defaults. The kick and hats of init are
    // cleared next, or they would sound in a set saved with an empty pattern 0.
    Set read = Set::init();
    read.patterns = {};
    // Only a missing attribute gives "Untitled"; a name that is present but empty stays empty.
    read.name = xml.hasAttribute(kNameAttr) ? xml.getStringAttribute(kNameAttr) : juce::String("Untitled");
    read.name = read.name.substring(0, kMaxSetNameLength); // counts code points, not bytes
    read.category = kUserCategory;

    for (const auto* child : xml.getChildIterator())
    {
        const juce::String& tag = child->getTagName();
        if (tag.equalsIgnoreCase("Param"))
            readParam(*child, read);
        else if (tag.equalsIgnoreCase("Patterns"))
            readPatterns(*child, read);
    }
    set = std::move(read);
    return true;
}

WriteResult writeSetFile(const Set& set, const juce::File& target, WriteMode mode)
{
    return writeXmlFile(*setToXml(set), target, mode);
}

bool writeSetFile(const Set& set, const juce::File& target)
{
    return writeSetFile(set, target, WriteMode::replace) == WriteResult::written;
}
} // namespace kv
