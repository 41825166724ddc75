#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests, and runs every test
# through CTest: once in a Release build, once more, but for the packaging tests,
# under AddressSanitizer and UndefinedBehaviorSanitizer, and once in the web
# edition's build (emscripten; the rules and their binding run under Node, the page
# in Chromium). Last it checks that every C++ file is formatted as .clang-format
# says (scripts/format.sh formats them).
#
# The build directories are build, build-asan and build-web beside this script;
# the variables PONDLET_BUILD_DIR, PONDLET_ASAN_BUILD_DIR and PONDLET_WEB_BUILD_DIR
# name others (relative to it or absolute).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"

ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${web_suite_packages[@]}"
# The web edition's browser tests drive Debian's Chromium through the npm packages
# of package.json, installed exactly as package-lock.json has them.
ensure_packages "${web_packages[@]}" "${web_test_packages[@]}"
command -v npm >/dev/null 2>&1 || ensure_packages npm
(cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
jobs="$(nproc)"
cd "$here"

# In the sanitized build any report aborts the program that made it, so the test
# that ran it fails, also when that program was started by a test (the variables
# are inherited). Leaks are reports too. The release build ignores these.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

summaries=()
failed=0

# Configures and builds one suite (in DIR, with the CMake options that follow),
# runs all its tests and keeps CTest's summary and where the time went.
run_suite() {
    local dir=$1; shift
    echo "== $dir"
    local start=$SECONDS
    ${configure_with:-} cmake -S "$here" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    local built=$SECONDS
    local log="$dir/ctest-output.log"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$log" || failed=1
    summaries+=("== $dir" "built in $((built - start)) s, tested in $((SECONDS - built)) s"
                "$(sed -n '/% tests passed/,$p' "$log")")
}

run_suite "${PONDLET_BUILD_DIR:-build}" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
run_suite "${PONDLET_ASAN_BUILD_DIR:-build-asan}" -DCMAKE_BUILD_TYPE=Debug -DPONDLET_BUILD_TESTS=ON -DPONDLET_SANITIZE=ON
# emscripten's tools run on a Node that must find Debian's Node modules (acorn).
NODE_PATH=/usr/share/nodejs configure_with=emcmake \
    run_suite "${PONDLET_WEB_BUILD_DIR:-build-web}" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON

# After the tests, so that an unformatted line never hides a test result.
echo "== Formatting"
if "$here/scripts/format.sh" --check; then
    summaries+=("== Formatting" "every C++ file is formatted")
else
    summaries+=("== Formatting" "unformatted C++ code (listed above); scripts/format.sh formats it")
    failed=1
fi

echo
echo "== Summary"
printf '%s\n' "${summaries[@]}"
exit "$failed"
