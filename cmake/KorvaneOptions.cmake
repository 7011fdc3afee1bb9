# Compiler flags shared by every target of the build (JUCE included) and the
# warning set for Korvane's own sources.

# Results must not depend on the optimiser: no fast-math anywhere, and no
# floating-point contraction, so Debug and Release render and generate alike.
add_compile_options(-fno-fast-math -ffp-contract=off)

# The plug-in libraries carry the whole program and its own copy of the
# framework, and a host may load the VST3 and the LV2 into one process. Every
# symbol is compiled hidden, so that neither library offers its objects to the
# other (plugin/*.map then keeps only the entry points), and g++ binds no
# symbol STB_GNU_UNIQUE: the dynamic linker joins those even across libraries
# loaded apart, and one format would use the typefaces, look-and-feel and
# caches the other one built (and crash once that one is unloaded). The
# standard library's own inline variables keep default visibility, hence the
# flag as well; clang never binds symbols so.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_compile_options($<$<CXX_COMPILER_ID:GNU>:$<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>>)

# Clang (the sanitizer and gate builds) against Debian's g++ 12 library and
# JUCE 7.0.5:
# - JUCE's AudioPluginInstance has a constructor template whose body recent
#   clang rejects while parsing the header, although nothing instantiates it.
#   Parsing template bodies at the end of each file, when they are used, lets
#   clang take the framework's headers unchanged.
# - The library's std::stable_sort calls its own std::get_temporary_buffer,
#   deprecated in C++20, and clang blames the caller. The g++ build still
#   reports any deprecated call of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 15)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-delayed-template-parsing-in-cxx20>
                        -Wno-deprecated-declarations)
endif()

# The sanitizer build. Built with clang it also carries libFuzzer's coverage
# instrumentation, so the fuzz targets (fuzz/) link against the same core and
# framework objects as the test suite instead of needing a build of their own.
set(KORVANE_BUILD_FUZZ OFF)
if(KORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(KORVANE_BUILD_FUZZ ON)
    endif()
endif()

# The reliability gates, each a build of its own (scripts/test builds them in
# build/<gate>): every file, the framework included, is compiled with the
# gate's instrumentation.
#   thread    ThreadSanitizer, for the concurrency tests
#   realtime  RealtimeSanitizer (clang 20 or later): functions marked
#             KV_NONBLOCKING (model/Realtime.h) abort on any allocation, lock
#             or blocking call made while they run
set(KORVANE_GATE "" CACHE STRING "Reliability gate this build is for: thread, realtime or empty")
if(KORVANE_GATE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(KORVANE_GATE STREQUAL "realtime")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
        message(FATAL_ERROR "The realtime gate needs clang 20 or later (scripts/test uses clang-22)")
    endif()
    # The compiler's own effect analysis would ask for the mark on every
    # function called; the sanitizer checks what actually runs instead.
    add_compile_options(-fsanitize=realtime -Wno-function-effects -Wno-perf-constraint-implies-noexcept)
    add_link_options(-fsanitize=realtime)
elseif(NOT KORVANE_GATE STREQUAL "")
    message(FATAL_ERROR "Unknown KORVANE_GATE '${KORVANE_GATE}'")
endif()

add_library(korvane_warnings INTERFACE)
target_compile_options(korvane_warnings INTERFACE -Wall -Wextra)
# GCC and clang note that a 32-byte vector passed by value travels
# differently without AVX (-Wpsabi), at every inlined helper of the engine's
# eight-lane code. The lane types never cross a function that is not inlined
# (dsp/blocks/WideLanes.h), so the notes only report; they never change code.
target_compile_options(korvane_warnings INTERFACE -Wno-psabi)
if(KORVANE_WERROR)
    target_compile_options(korvane_warnings INTERFACE -Werror)
endif()
