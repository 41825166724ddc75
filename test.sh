#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests, and runs every test
# through CTest: once in a Release build, once in the web edition's build
# (emscripten; the rules and their binding run under Node, the page in Chromium,
# Firefox and WebKit), and once more, but for the packaging tests, under
# AddressSanitizer and UndefinedBehaviorSanitizer. Last it checks that every C++
# file is formatted as .clang-format says (scripts/format.sh formats them).
#
# The build directories are build, build-web and build-asan beside this script;
# the variables PONDLET_BUILD_DIR, PONDLET_WEB_BUILD_DIR and PONDLET_ASAN_BUILD_DIR
# name others (relative to it or absolute).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"

ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${web_suite_packages[@]}"
# The web edition's browser tests drive Debian's browsers through the npm packages
# of package.json, installed exactly as package-lock.json has them.
ensure_packages "${web_packages[@]}" "${web_test_packages[@]}"
command -v npm >/dev/null 2>&1 || ensure_packages npm
# Every package there allows Node 18 (Debian 12's own) and later.
(cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
jobs="$(nproc)"
cd "$here"

# In the sanitized build any report aborts the program that made it, so the test
# that ran it fails, also when that program was started by a test (the variables
# are inherited). Leaks are reports too. The release build ignores these.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

release_dir="${PONDLET_BUILD_DIR:-build}"
web_dir="${PONDLET_WEB_BUILD_DIR:-build-web}"
asan_dir="${PONDLET_ASAN_BUILD_DIR:-build-asan}"
failed=0
summary=()

# run_suite NAME DIR CONFIGURE...: configures DIR with the command CONFIGURE, builds
# it and runs its tests; adds CTest's summary and the times to the summary, and
# marks the run failed if the build or a test failed.
run_suite() {
    local name=$1 dir=$2; shift 2
    local start=$SECONDS log="$dir/ctest-output.log"
    echo "== Building $name ($dir)"
    if ! { "$@" -S "$here" -B "$dir" >/dev/null && cmake --build "$dir" -j"$jobs"; }; then
        failed=1
        summary+=("== $name ($dir)" "the build failed (its output is above)")
        return
    fi
    local built=$((SECONDS - start))
    echo "== Testing $name ($dir)"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$log" || failed=1
    summary+=("== $name ($dir)" "built in $built s, tested in $((SECONDS - start - built)) s"
              "$(sed -n '/% tests passed/,$p' "$log")")
}

run_suite Release "$release_dir" cmake -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
# emscripten's tools run on a Node that must find Debian's Node modules (acorn).
NODE_PATH=/usr/share/nodejs run_suite web "$web_dir" emcmake cmake -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
run_suite sanitized "$asan_dir" cmake -DCMAKE_BUILD_TYPE=Debug -DPONDLET_BUILD_TESTS=ON -DPONDLET_SANITIZE=ON

# After the tests, so that an unformatted line never hides a test result.
echo "== Formatting"
if "$here/scripts/format.sh" --check; then
    summary+=("== Formatting" "every C++ file is formatted")
else
    summary+=("== Formatting" "unformatted C++ code (listed above); scripts/format.sh formats it")
    failed=1
fi

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
echo "all in $SECONDS s"
exit "$failed"
