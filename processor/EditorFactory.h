#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
class KorvaneProcessor;

// How the processor builds its editor. The editor library is built on the
// core library, so the core cannot name the editor itself: the plug-in's
// entry point installs the factory before it creates a processor. Tests,
// benchmarks and tools link the core alone; without a factory a processor
// reports that it has no editor.
using EditorFactory = juce::AudioProcessorEditor* (*)(KorvaneProcessor&);

// Any thread; installing the same factory again is harmless.
void installEditorFactory(EditorFactory factory) noexcept;
EditorFactory installedEditorFactory() noexcept;
} // namespace kv
