# The JUCE modules are compiled once, into korvane_juce, and shared by the core
# library, the plug-in, the tests, the benchmarks and the tools.

# korvane_add_juce_library(<target> DEFINITIONS <definition>... MODULES <module target>...)
# A static library of JUCE modules built with the given definitions. Its
# consumers see the module headers and the module-available flags, as system
# headers so that our own warning flags do not apply to them.
function(korvane_add_juce_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINITIONS;MODULES")
    add_library(${target} STATIC)
    target_link_libraries(${target} PRIVATE ${arg_MODULES} PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(${target} PUBLIC ${arg_DEFINITIONS})
    target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # Debian's JUCE decodes images with the system's libpng and libjpeg; JUCE's
    # own targets link them, plain ones must ask.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()

set(KORVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # Debian's JUCE ships without the bundled codecs.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # Tests pump the message loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # The wrapper and the plug-in share these modules, so they are built as the
    # plug-in's shared code would be. (JUCE_STANDALONE_APPLICATION is left to
    # the plug-in target, which defines it itself; no module reads it.)
    JucePlugin_Build_Standalone=1)

korvane_add_juce_library(korvane_juce
    DEFINITIONS ${KORVANE_JUCE_DEFINITIONS}
    MODULES
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils)
# The standalone application offers JACK beside ALSA on Linux, where studios
# run JACK (or PipeWire's JACK). The framework loads the JACK library when the
# device list is first asked for, so a machine without it still starts; only
# the headers are needed to build. Only the device module reads the flags,
# so they stay inside the modules' library. The client takes the program's
# name in the server's patchbay (the framework's own default is "JUCEJack").
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(korvane_juce PRIVATE JUCE_JACK=1 "JUCE_JACK_CLIENT_NAME=\"Korvane\"")
endif()
