# The plug-in: JUCE's Standalone wrapper and a VST3, around the processor.
# JUCE's modules come precompiled from korvane_juce; the shared-code target only
# adds the plug-in entry point and the editor.

juce_add_plugin(Korvane
    PRODUCT_NAME "Korvane"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Vessmark Studio"
    BUNDLE_ID "com.vessmarkstudio.korvane"
    PLUGIN_MANUFACTURER_CODE Vssm
    PLUGIN_CODE Krvn
    FORMATS Standalone VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Drum)

target_sources(Korvane PRIVATE "${CMAKE_SOURCE_DIR}/processor/PluginEntry.cpp")
target_link_libraries(Korvane PUBLIC korvane_editor korvane_core PRIVATE korvane_warnings)
target_compile_definitions(Korvane PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)

# The VST3 is a shared object, so the core library it links must be
# position-independent too (korvane_juce already is).
set_target_properties(korvane_core PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# The standalone application, which exits with a message where there is no
# display (processor/StandaloneApp.cpp).
target_sources(Korvane_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/processor/StandaloneApp.cpp")
target_compile_definitions(Korvane_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
