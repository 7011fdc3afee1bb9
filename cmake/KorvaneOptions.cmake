# Compiler flags shared by every target of the build (JUCE included) and the
# warning set for Korvane's own sources.

# Results must not depend on the optimiser: no fast-math anywhere, and no
# floating-point contraction, so Debug and Release render and generate alike.
add_compile_options(-fno-fast-math -ffp-contract=off)

if(KORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

add_library(korvane_warnings INTERFACE)
target_compile_options(korvane_warnings INTERFACE -Wall -Wextra)
if(KORVANE_WERROR)
    target_compile_options(korvane_warnings INTERFACE -Werror)
endif()
