# Installs the Debian packages Korvane needs when any is missing. Sourced by
# the run and test commands.

# The X11 bitmap fonts become the controller displays' fonts, Inter and Roboto
# the editor's typefaces; both are compiled in. JACK's headers let the
# standalone offer JACK (the library itself is loaded at run time, when present).
korvane_packages_build="build-essential cmake pkg-config ninja-build ccache juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev xfonts-base xfonts-100dpi fonts-inter fonts-roboto-unhinted
  libjack-jackd2-dev"
# lilv (lv2ls, lv2info) reads the LV2 bundle's metadata as Linux hosts do, serdi
# checks its Turtle files, and the LV2 validator (lv2_validate from lv2-dev,
# which runs sordi's sord_validate) checks them against the LV2 vocabulary.
korvane_packages_app="xvfb xauth x11-apps imagemagick xdotool lilv-utils serdi lv2-dev sordi"
# The sanitizer gates and the fuzz targets are built with clang (libFuzzer,
# RealtimeSanitizer).
korvane_packages_gates="clang-22 libclang-rt-22-dev"
# The real hosts the plug-ins and the standalone are played in, each on a
# JACK server of its own with the dummy backend: jalv (the reference LV2
# host), Ardour (its headless Lua session tool), a window manager for the
# standalone's window, and Python to read what they played.
korvane_packages_hosts="jackd2 jalv ardour twm python3"

korvane_ensure_packages() {
    local missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0

    echo "Installing:$missing"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || { echo "Need root (or sudo) to install:$missing" >&2; return 1; }
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

# Configures a build folder with Ninja (the first time in full, later only
# the cache entries given). Arguments after the folder go to CMake.
korvane_configure() {
    local folder="$1"
    shift
    if [ ! -f "$folder/build.ninja" ]; then
        cmake -S "$KORVANE_ROOT" -B "$folder" -G Ninja "$@"
    else
        cmake "$folder" "$@" >/dev/null
    fi
}

# How many jobs the builds (and the test runs) run at once: one per core,
# unless the command was given --jobs N (a 2-core or small-memory machine).
korvane_jobs="$(nproc)"

# Takes the value of --jobs: a whole number of at least 1. Returns 1, and
# changes nothing, for anything else.
korvane_set_jobs() {
    case "$1" in
        '' | *[!0-9]* | 0*) return 1 ;;
    esac
    korvane_jobs="$1"
}

# Configures (once) and builds every target of a build folder.
korvane_build() {
    korvane_configure "$@"
    cmake --build "$1" --parallel "$korvane_jobs"
}
