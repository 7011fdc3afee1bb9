# The LV2 is built with a copy of the framework's LV2 wrapper
# (juce_audio_plugin_client/LV2/juce_LV2_Client.cpp of JUCE 7.0.5) that also
# reads time:barBeat. The framework's wrapper reads time:beat, the position
# from the start, and drops the beat within the bar; Ardour and jalv send
# the bar and the beat within it but never time:beat, so without these lines
# the plug-in would only know which bar the host is in.
#
# The copy is made here, at configure time, in the build folder: the
# framework's file as it stands, with the project's own lines
# (plugin/lv2-wrapper/*.inc) inserted after named anchor lines. An anchor
# that is not in the file (another framework version) stops the configure
# step, naming it; the lines are then to be checked against that version.

set(korvane_lv2_module "${korvane_juce_modules}/juce_audio_plugin_client")
set(korvane_lv2_copy "${CMAKE_BINARY_DIR}/lv2-wrapper")

# korvane_insert_after(<text variable> <anchor line> <snippet file>)
# Inserts the snippet's lines after the one line of the text that is the anchor.
function(korvane_insert_after text_var anchor snippet)
    string(FIND "${${text_var}}" "${anchor}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The framework's LV2 wrapper (${korvane_lv2_module}/LV2/juce_LV2_Client.cpp) "
                            "has no line '${anchor}', the anchor for ${snippet}: check the lines against "
                            "this framework version and move the anchor.")
    endif()
    string(LENGTH "${anchor}\n" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${${text_var}}" 0 ${at} head)
    string(SUBSTRING "${${text_var}}" ${at} -1 tail)
    file(READ "${snippet}" lines)
    set(${text_var} "${head}${lines}${tail}" PARENT_SCOPE)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${snippet}")
endfunction()

file(READ "${korvane_lv2_module}/LV2/juce_LV2_Client.cpp" korvane_lv2_client)
string(REPLACE "\r\n" "\n" korvane_lv2_client "${korvane_lv2_client}") # the framework's files end lines in CR LF
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${korvane_lv2_module}/LV2/juce_LV2_Client.cpp")
korvane_insert_after(korvane_lv2_client "    X (LV2_TIME__bar)"
    "${CMAKE_SOURCE_DIR}/plugin/lv2-wrapper/BarBeatUrid.inc")
korvane_insert_after(korvane_lv2_client "        info->setBarCount (parser.parseNumericAtom<int64_t> (atomBar));"
    "${CMAKE_SOURCE_DIR}/plugin/lv2-wrapper/BarBeatPosition.inc")

# Written only when it changes, so that a configure run alone rebuilds nothing.
file(WRITE "${korvane_lv2_copy}/LV2/juce_LV2_Client.cpp.new" "${korvane_lv2_client}")
configure_file("${korvane_lv2_copy}/LV2/juce_LV2_Client.cpp.new" "${korvane_lv2_copy}/LV2/juce_LV2_Client.cpp" COPYONLY)
# The module's unit file includes "LV2/juce_LV2_Client.cpp" beside itself:
# beside the copy of it, that is the copy of the wrapper.
configure_file("${korvane_lv2_module}/juce_audio_plugin_client_LV2.cpp"
    "${korvane_lv2_copy}/juce_audio_plugin_client_LV2.cpp" COPYONLY)

# The LV2 wrapper's target compiles the copy in place of the module's unit.
get_target_property(korvane_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND korvane_lv2_sources "${korvane_lv2_module}/juce_audio_plugin_client_LV2.cpp" korvane_lv2_unit)
if(korvane_lv2_unit EQUAL -1)
    message(FATAL_ERROR "The framework's LV2 wrapper target compiles no ${korvane_lv2_module}/juce_audio_plugin_client_LV2.cpp "
                        "(its sources: ${korvane_lv2_sources})")
endif()
list(REMOVE_AT korvane_lv2_sources ${korvane_lv2_unit})
list(APPEND korvane_lv2_sources "${korvane_lv2_copy}/juce_audio_plugin_client_LV2.cpp")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${korvane_lv2_sources}")
