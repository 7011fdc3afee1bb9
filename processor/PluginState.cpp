// The plug-in state: everything a host or the standalone wrapper keeps for one
// instance, as one "KorvaneState" element in the framework's binary XML block.
// A block comes from outside (a host's project, a file): it is read only when
// it holds one whole document the parser can take safely, and every value in
// it is clamped.

#include "processor/PluginProcessor.h"

#include "model/ReadNumber.h"
#include "model/SafeXml.h"
#include "model/pattern/PatternXml.h"
#include "processor/MessageThreadCall.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
constexpr juce::uint32 kBlockMagic = 0x21324356; // the framework's binary XML header
constexpr int kBlockHeaderBytes = 8;
constexpr int kStateVersion = 1;

// The state nests four elements deep (state, patterns, pattern, track).
constexpr int kMaxNesting = 16;

// The longest texts a state's attributes are taken with. A path longer than
// the system's (PATH_MAX, in bytes) names no file that can be opened; the
// surface position the program writes has four short numbers.
constexpr int kMaxUserFilePathBytes = 4096;
constexpr int kMaxSurfaceTextLength = 256;

// A restored set index: -1 for none, at most this. No row holds nearly as
// many sets; the bound keeps index arithmetic far from overflow.
constexpr int kMaxSetIndex = 999999;

const char* const kRootTag = "KorvaneState";
const char* const kParamsTag = "PARAMS"; // the parameter tree's state type
const char* const kParamTag = "PARAM";
const char* const kPatternsTag = "Patterns";
const juce::Identifier kIdAttr { "id" };
const juce::Identifier kValueAttr { "value" };
const juce::Identifier kVersionAttr { "version" };
const juce::Identifier kSetNameAttr { "setName" };
const juce::Identifier kCategoryAttr { "category" };
const juce::Identifier kIndexAttr { "index" };
const juce::Identifier kUserFileAttr { "userFile" };
const juce::Identifier kPatternAttr { "pattern" };
const juce::Identifier kTrackAttr { "track" };
const juce::Identifier kSurfaceAttr { "surface" };

// The root element of a block, or nothing when the block is shorter than
// the header and the length it states, has another header, a stored length
// of 0 or less or far above any real state's, text that is not UTF-8, or
// text that is not one complete, well-formed document. A host's project that
// was cut short or damaged then changes nothing, instead of restoring what
// the parser could make of it, and a blown-up one costs no more than a real one.
std::unique_ptr<juce::XmlElement> readBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kBlockHeaderBytes)
        return {};
    if (juce::ByteOrder::littleEndianInt(data) != kBlockMagic)
        return {};
    // Read as a signed length, as the framework does: a length with the top bit set is refused.
    const auto stored = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (stored <= 0 || stored > sizeInBytes - kBlockHeaderBytes || stored > KorvaneProcessor::kMaxStateBytes)
        return {};

    const char* text = static_cast<const char*>(data) + kBlockHeaderBytes;
    int length = stored;
    // The text ends at a zero byte. Stopping there, and checking the encoding
    // first, keeps the decoder from reading past the block.
    if (const void* zero = std::memchr(text, 0, static_cast<size_t>(length)))
        length = static_cast<int>(static_cast<const char*>(zero) - text);
    if (length <= 0 || ! juce::CharPointer_UTF8::isValidString(text, length))
        return {};

    return parseWellFormed(juce::String::fromUTF8(text, length), kMaxNesting);
}

const juce::XmlElement* firstChildTagged(const juce::XmlElement& parent, const char* tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;
    return nullptr;
}

// A whole-number attribute as the C library's atoi reads it (saturated), or
// `fallback` when the attribute is missing.
int intAttribute(const juce::XmlElement& xml, const juce::Identifier& name, int fallback)
{
    return xml.hasAttribute(name) ? readLeadingInt(xml.getStringAttribute(name)) : fallback;
}

// A stored parameter value made valid: not a number or not finite gives the
// default, anything else is clamped to the range (in double, before it can
// overflow a float), then whole unless a Float.
float storedValue(const ParamInfo& info, const juce::String& text)
{
    const double read = readLeadingDouble(text);
    if (! std::isfinite(read))
        return info.def;
    return validValue(info, static_cast<float>(std::clamp(read, static_cast<double>(info.min),
                                                           static_cast<double>(info.max))));
}

// The parameter values of a stored state: the first entry of every known id,
// its value made valid and otherwise kept as read. A parameter without an
// entry, or whose entry has no value, takes its default; unknown ids are
// dropped. The entries may come in any order.
std::array<float, kNumParams> storedParameters(const juce::XmlElement& stored)
{
    std::array<float, kNumParams> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = params()[i].def;
    std::array<bool, kNumParams> seen {};
    for (const auto* child : stored.getChildIterator())
    {
        const int i = paramIndex(child->getStringAttribute(kIdAttr));
        if (i < 0 || seen[static_cast<size_t>(i)])
            continue;
        seen[static_cast<size_t>(i)] = true;
        if (child->hasAttribute(kValueAttr))
            values[static_cast<size_t>(i)]
                = storedValue(params()[static_cast<size_t>(i)], child->getStringAttribute(kValueAttr));
    }
    return values;
}

// The file named in a state, kept exactly as written. The path is not
// interpreted ("~" is not expanded, a relative path is not resolved): it only
// ever counts when it names a listed user set, and it is written back as it
// came. A path longer than any the system opens is no file: cut short it
// would name another, kept it would go into every later state.
juce::File storedFile(const juce::String& path)
{
    if (path.isEmpty() || static_cast<int>(path.getNumBytesAsUTF8()) > kMaxUserFilePathBytes)
        return {};
    return juce::File::createFileWithoutCheckingPath(path);
}
} // namespace

void KorvaneProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement root(kRootTag);
    root.setAttribute(kVersionAttr, kStateVersion);

    const CurrentSet current = currentSet();
    root.setAttribute(kSetNameAttr, current.name);
    root.setAttribute(kCategoryAttr, current.row);
    root.setAttribute(kIndexAttr, current.index);
    root.setAttribute(kUserFileAttr, current.userFile.getFullPathName());
    root.setAttribute(kPatternAttr, PatternBank::clampPattern(engine.shared.currentPattern.load()));
    root.setAttribute(kTrackAttr, engine.shared.selectedTrack.load());
    root.setAttribute(kSurfaceAttr, surface->positionText());

    // Written from the parameters themselves, in catalogue order, in the
    // parameter tree's own form. The tree is not asked: a copy of it would
    // flush pending values into the undo history from whatever thread saves.
    auto* parameters = root.createNewChildElement(kParamsTag);
    for (int i = 0; i < kNumParams; ++i)
    {
        auto* entry = parameters->createNewChildElement(kParamTag);
        entry->setAttribute(kIdAttr, params()[static_cast<size_t>(i)].id);
        entry->setAttribute(kValueAttr, static_cast<double>(savedValue(i)));
    }

    auto* patterns = root.createNewChildElement(kPatternsTag);
    for (int p = 0; p < kNumPatterns; ++p)
    {
        const PatternData pattern = bank.copyPattern(p);
        if (pattern.hasNotes() || pattern.name.isNotEmpty())
            patterns->addChildElement(patternToXml(pattern, p).release());
    }

    copyXmlToBinary(root, destData);
}

float KorvaneProcessor::savedValue(int index) const
{
    const auto i = static_cast<size_t>(index);
    const auto* parameter = paramObjects[i];
    if (parameter == nullptr)
        return rawValues[i]->load();
    const float normalised = parameter->getValue();
    if (normalised == appliedNormalised[i].load())
        return appliedValues[i].load();
    return parameter->convertFrom0to1(normalised);
}

void KorvaneProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Everything is read and checked before anything changes, on the calling
    // thread; the restore itself belongs to the message thread.
    std::shared_ptr<const juce::XmlElement> xml = readBlock(data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(kRootTag))
        return;
    callOnMessageThread(alive, [this, xml] { restoreState(*xml); });
}

void KorvaneProcessor::restoreState(const juce::XmlElement& state)
{
    if (const auto* stored = firstChildTagged(state, kParamsTag))
    {
        loading = true;
        applyValues(storedParameters(*stored), Applied::byRestore);
        loading = false;
        if (wrapperType == wrapperType_VST3)
        {
            std::array<float, kNumParams> restored {};
            for (size_t i = 0; i < restored.size(); ++i)
                restored[i] = appliedNormalised[i].load();
            reportedValues.restored(restored, blocksStarted.load(), juce::Time::getMillisecondCounterHiRes());
        }
    }

    bank.clearAll();
    if (const auto* patterns = firstChildTagged(state, kPatternsTag))
        for (const auto* element : patterns->getChildIterator())
        {
            PatternData pattern;
            int index = 0;
            if (patternFromXml(*element, pattern, index))
                bank.setPattern(index, pattern);
        }

    {
        const juce::ScopedLock sl(currentLock);
        currentName = state.hasAttribute(kSetNameAttr)
                          ? state.getStringAttribute(kSetNameAttr).substring(0, kMaxSetNameLength)
                          : juce::String("INIT");
        currentCategory = std::clamp(intAttribute(state, kCategoryAttr, 0), 0, SetLibrary::kNumRows - 1);
        currentIndex = std::clamp(intAttribute(state, kIndexAttr, -1), -1, kMaxSetIndex);
        currentFile = storedFile(state.getStringAttribute(kUserFileAttr));
    }

    engine.shared.queuedPattern = -1;
    engine.shared.currentPattern = PatternBank::clampPattern(intAttribute(state, kPatternAttr, 0));
    engine.shared.selectedTrack = PatternBank::clampTrack(intAttribute(state, kTrackAttr, 0));
    // Selecting a track section also makes it the selected track.
    surface->restorePosition(state.getStringAttribute(kSurfaceAttr).substring(0, kMaxSurfaceTextLength));

    // The reference is the library's set when the state still names it, so a
    // state saved with edits shows as edited; otherwise the state itself.
    SetLibrary& lib = SetLibrary::get();
    const CurrentSet restored = currentSet();
    bool namesFactorySet = false;
    if (restored.row == SetLibrary::kUserRow)
    {
        const int k = lib.userIndexOfFile(restored.userFile);
        if (k >= 0)
        {
            storeReference(lib.copy(SetLibrary::kUserRow, k));
            const juce::ScopedLock sl(currentLock);
            currentIndex = k;
        }
        else
            storeAsReference();
    }
    else if (restored.index >= 0 && restored.index < lib.count(restored.row)
             && lib.name(restored.row, restored.index) == restored.name)
    {
        storeReference(lib.copy(restored.row, restored.index));
        // A host reads the program back after a restore: a state that names a
        // factory set brings its program with it. A user set, INIT, or a set
        // the library no longer has at that place keeps the program that was
        // chosen last.
        currentProgram = lib.programOf(restored.row, restored.index);
        namesFactorySet = true;
    }
    else
        storeAsReference();

    comparedRevision = 0;
    ++setCounter;
    // The tree takes in the restored values before the history is cleared, or
    // its timer would record them as a first undo step.
    flushParameterTree();
    undoManager.clearUndoHistory();
    if (namesFactorySet)
        notifyProgramChanged();
    reportValuesToLv2Host();
}

void KorvaneProcessor::refuseHandedBack(int index)
{
    const auto i = static_cast<size_t>(index);
    auto* parameter = paramObjects[i];
    if (parameter != nullptr && reportedValues.handedBack(index, parameter->getValue()))
        parameter->setValueNotifyingHost(appliedNormalised[i].load());
}

void KorvaneProcessor::repeatReportsAfterRestore()
{
    // Every tick asks; only a due repeat counts as part of loading.
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    if (! reportedValues.due(nowMs))
        return;
    loading = true;
    reportedValues.takeDue(
        nowMs,
        [this](int index, float stale)
        {
            auto* parameter = paramObjects[static_cast<size_t>(index)];
            if (parameter == nullptr)
                return;
            // A value that is neither the restored one nor the stale one was
            // set since by someone else (the host's automation), and stays.
            const float restored = appliedNormalised[static_cast<size_t>(index)].load();
            const float now = parameter->getValue();
            if (now == restored || now == stale)
                parameter->setValueNotifyingHost(restored);
        });
    loading = false;
    // Part of the restore, which starts with an empty history: a stale value
    // that arrived in between, and its reversal, are no edits.
    flushParameterTree();
    undoManager.clearUndoHistory();
}
} // namespace kv
