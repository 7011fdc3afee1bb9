#include "editor/KorvaneEditor.h"
#include "processor/EditorFactory.h"
#include "processor/PluginProcessor.h"

// The factory through which the standalone wrapper and plug-in hosts create
// the processor. It installs the editor first, so every processor of the
// plug-in opens the program's own window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    kv::installEditorFactory(&kv::KorvaneEditor::create);
    return new kv::KorvaneProcessor();
}
