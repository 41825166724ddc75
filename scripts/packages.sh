# Installing the Debian packages that building, running and testing need.
# Sourced by run.sh and test.sh; defines ensure_packages.

# Installs whichever of the named packages are missing. As root it runs apt-get
# itself, otherwise through sudo; with neither it prints the exact command and stops.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != installed ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing Debian packages: ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            apt=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)
        else
            echo "Not root and no sudo. Run this as root, then try again:" >&2
            echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the game needs.
build_packages=(g++ make cmake pkg-config qt6-base-dev libgl-dev libpng-dev)
# The web edition's rule suite: em++ (with Node, which this machine may have from
# elsewhere; emscripten depends on it anyway) and GoogleTest's sources to build with it.
web_suite_packages=(emscripten nodejs googletest)
# What the tests need besides: GoogleTest, an X server for the real-window test
# and a private D-Bus for the accessibility checks.
test_packages=(libgtest-dev xvfb xauth xdotool x11-utils dbus-daemon)
test_packages+=(locales)  # a decimal-comma locale (localedef) for the test that money texts ignore it
test_packages+=(desktop-file-utils appstream dpkg-dev file lintian)  # packaging test: the two validators, dpkg-shlibdeps with file for cpack, lintian
test_packages+=(at-spi2-core libxcb1-dev)  # end-to-end test: the accessibility bus, and xcb to read the window's hints and pixels
test_packages+=(weston qt6-wayland)  # Wayland test: a headless compositor, and Qt's Wayland platform plugin
test_packages+=(clang-format)  # the formatting check at the end of test.sh

# What building and serving the web edition needs (./run.sh --web); esbuild
# minifies the page's style and scripts.
web_packages=(cmake make emscripten esbuild nodejs python3)
# What its browser tests need besides: Debian's three engines (Chromium and Firefox
# driven by the npm packages of package.json, which never download a browser of their
# own; WebKitGTK by its WebDriver, on an X server of its own with xdotool's presses)
# and the page's font.
web_test_packages=(chromium firefox-esr webkit2gtk-driver xvfb xdotool fonts-dejavu-core)
# The web benchmarks besides: nginx as the static host of the first visit over a
# phone's network (bench/web/network.sh), wabt's wasm-objdump for what the core holds.
web_bench_packages=(nginx-light wabt)
