# The plug-in: JUCE's Standalone wrapper, a VST3 and, on Linux, an LV2 (the
# format Linux hosts load natively), around the processor. JUCE's modules come
# precompiled from korvane_juce; the shared-code target only adds the plug-in
# entry point and the editor.

set(korvane_formats Standalone VST3)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND korvane_formats LV2)
endif()

# Hosts know an LV2 plug-in by this URI alone: projects saved with it find the
# plug-in again by it, so it never changes.
set(KORVANE_LV2_URI "https://korvane.vessmark.studio/plugins/korvane")
# The LV2 SDK the framework carries, as an include folder (<lv2/core/lv2.h>);
# its lv2/ folder is also the LV2 vocabulary bundles (lv2core and its
# extensions) a reader of the plug-in's Turtle files needs beside them.
get_target_property(korvane_juce_modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
set(KORVANE_LV2_SDK "${korvane_juce_modules}/juce_audio_processors/format_types/LV2_SDK/lv2")

if("LV2" IN_LIST korvane_formats)
    # After linking the LV2, the framework's build runs the target
    # juce_lv2_helper on it to write the bundle's Turtle files, and builds its
    # own helper only when no such target exists. This one writes them the same
    # way in a temporary home (tools/Lv2TurtleWriter.cpp says why).
    add_executable(juce_lv2_helper "${CMAKE_SOURCE_DIR}/tools/Lv2TurtleWriter.cpp")
    set_target_properties(juce_lv2_helper PROPERTIES OUTPUT_NAME korvane_lv2_turtle)
    target_include_directories(juce_lv2_helper SYSTEM PRIVATE "${KORVANE_LV2_SDK}")
    target_link_libraries(juce_lv2_helper PRIVATE korvane_warnings ${CMAKE_DL_LIBS})
endif()

juce_add_plugin(Korvane
    PRODUCT_NAME "Korvane"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Vessmark Studio"
    BUNDLE_ID "com.vessmarkstudio.korvane"
    PLUGIN_MANUFACTURER_CODE Vssm
    PLUGIN_CODE Krvn
    DESCRIPTION "Eight-track drum machine and groovebox"
    FORMATS ${korvane_formats}
    LV2URI "${KORVANE_LV2_URI}"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Drum)

target_sources(Korvane PRIVATE "${CMAKE_SOURCE_DIR}/plugin/PluginEntry.cpp")
target_link_libraries(Korvane PUBLIC korvane_editor korvane_core PRIVATE korvane_warnings)
target_compile_definitions(Korvane PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
if("LV2" IN_LIST korvane_formats)
    # Debian's JUCE checks for the URI before it includes the header that
    # carries LV2URI, and otherwise falls back to the bare product name (not a
    # URI, rejected by hosts), so every part of the plug-in is given it here.
    target_compile_definitions(Korvane PUBLIC JucePlugin_LV2URI="${KORVANE_LV2_URI}")
    # The Turtle files are written after each link of the LV2: a changed
    # writer links it again, so that the bundle holds what the writer writes.
    set_property(TARGET Korvane_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:juce_lv2_helper>")
    include(KorvaneLv2Wrapper)
endif()

# The VST3 and the LV2 are shared objects, so the core library they link must be
# position-independent too (korvane_juce already is).
set_target_properties(korvane_core PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# Each library exports its entry points and nothing else. A host with a track
# of each format loads both into one process, and every other symbol they
# shared (the program's, its framework copy's, the standard library's inline
# ones) could bind one library's code to the other's objects. Hidden
# visibility (cmake/KorvaneOptions.cmake) covers the program and the
# framework; these lists cover the rest. (On macOS each library resolves its
# own symbols first, and hidden visibility is enough.)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(korvane_exports_VST3 "${CMAKE_SOURCE_DIR}/plugin/Vst3Exports.map")
    set(korvane_exports_LV2 "${CMAKE_SOURCE_DIR}/plugin/Lv2Exports.map")
    foreach(format VST3 LV2)
        if(TARGET Korvane_${format})
            target_link_options(Korvane_${format} PRIVATE "LINKER:--version-script=${korvane_exports_${format}}")
            set_property(TARGET Korvane_${format} APPEND PROPERTY LINK_DEPENDS "${korvane_exports_${format}}")
        endif()
    endforeach()
endif()

# The standalone application, which answers its command line, exits with a
# message where there is no display (plugin/StandaloneApp.cpp), says once
# that no JACK server runs instead of libjack's lines (plugin/JackMessages.cpp)
# and quits with its state saved when a signal ends it (plugin/QuitSignals.cpp).
target_sources(Korvane_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/StandaloneApp.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/JackMessages.cpp" "${CMAKE_SOURCE_DIR}/plugin/QuitSignals.cpp")
target_compile_definitions(Korvane_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
