#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests, and runs every test
# through CTest: once in a Release build, once more, but for the packaging tests,
# under AddressSanitizer and UndefinedBehaviorSanitizer, and once in the web
# edition's build (emscripten; the rules and their binding run under Node, the page
# in Chromium, Firefox and WebKit). Last it checks that every C++ file is formatted
# as .clang-format says (scripts/format.sh formats them).
#
# The build directories are build, build-asan and build-web beside this script;
# the variables PONDLET_BUILD_DIR, PONDLET_ASAN_BUILD_DIR and PONDLET_WEB_BUILD_DIR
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
asan_dir="${PONDLET_ASAN_BUILD_DIR:-build-asan}"
web_dir="${PONDLET_WEB_BUILD_DIR:-build-web}"

# configure_and_build DIR [CMAKE_OPTION...]: configures and builds one suite, and
# writes how long that took to DIR/build-seconds.
configure_and_build() {
    local dir=$1; shift
    local start=$SECONDS
    ${configure_with:-} cmake -S "$here" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    echo $((SECONDS - start)) >"$dir/build-seconds"
}

# The sanitized and the web suite are built from the start, at the lowest priority:
# the Release build leaves a core idle while CMake configures and while it links,
# and its tests spend much of their time waiting for a program, a server or a
# browser; the background builds take only what is left. Each build's output goes to
# its log, shown if it fails.
# The web suite first: it builds in a minute and tests longest, and the sanitized
# build, the longest, takes what the browsers leave idle.
build_later_suites() {
    # emscripten's tools run on a Node that must find Debian's Node modules (acorn).
    NODE_PATH=/usr/share/nodejs configure_with=emcmake \
        configure_and_build "$web_dir" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
    configure_and_build "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DPONDLET_BUILD_TESTS=ON -DPONDLET_SANITIZE=ON
}

# test_suite DIR: runs every test of a built suite; writes CTest's summary and where
# the time went to DIR/summary, and fails if a test failed.
test_suite() {
    local dir=$1
    local start=$SECONDS
    local log="$dir/ctest-output.log"
    local status=0
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$log" || status=1
    { echo "== $dir"
      echo "built in $(cat "$dir/build-seconds") s, tested in $((SECONDS - start)) s"
      sed -n '/% tests passed/,$p' "$log"; } >"$dir/summary"
    return "$status"
}

# wait_for_build DIR: waits until the background build of DIR has written its
# time; stops everything if that build failed.
wait_for_build() {
    local dir=$1
    while [ ! -e "$dir/build-seconds" ]; do
        if ! kill -0 "$later_builds" 2>/dev/null; then
            wait "$later_builds" 2>/dev/null || true  # not a child of the sanitized tests' shell
            [ -e "$dir/build-seconds" ] && break
            echo "Building $dir failed:" >&2
            cat "$later_log" >&2
            exit 1
        fi
        sleep 1
    done
}

for dir in "$release_dir" "$asan_dir" "$web_dir"; do rm -f "$dir/build-seconds" "$dir/summary"; done
mkdir -p "$web_dir"
later_log="$here/$web_dir/later-builds.log"
case "$web_dir" in /*) later_log="$web_dir/later-builds.log" ;; esac
echo "== Building $web_dir and $asan_dir in the background, at low priority (output in $later_log)"
export here jobs asan_dir web_dir
# A session of its own, so that it can be stopped whole. Where the kernel groups each
# session's processes and shares the processor between the groups (autogroup), only
# the group's own niceness keeps it behind this script: set that too.
setsid nice -n 19 bash -c "set -euo pipefail; echo 19 >/proc/self/autogroup 2>/dev/null || true; \
    $(declare -f configure_and_build build_later_suites); build_later_suites" \
    >"$later_log" 2>&1 &
later_builds=$!
# Whatever happens, no build or test outlives this script.
trap 'kill -- "-$later_builds" 2>/dev/null || true; [ -z "${sanitized_tests:-}" ] || kill -- "-$sanitized_tests" 2>/dev/null || true' EXIT

echo "== Building $release_dir"
configure_and_build "$release_dir" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON

failed=0
echo "== Testing $release_dir"
test_suite "$release_dir" || failed=1
wait_for_build "$web_dir"
# The sanitized suite runs beside the browsers as soon as it is built: the browsers
# leave part of the machine idle while they wait for their pages. Its output goes to
# its log and is shown after the browsers' own.
sanitized_log="$asan_dir/ctest-terminal.log"
mkdir -p "$asan_dir"
setsid bash -c "$(declare -f wait_for_build test_suite); set -euo pipefail; \
    later_builds=$later_builds later_log='$later_log' jobs=$jobs; \
    wait_for_build '$asan_dir' && test_suite '$asan_dir'" >"$sanitized_log" 2>&1 &
sanitized_tests=$!
echo "== Testing $web_dir (and $asan_dir beside it, output in $sanitized_log)"
test_suite "$web_dir" || failed=1
wait "$sanitized_tests" || failed=1
sanitized_tests=
echo "== Testing $asan_dir"
cat "$sanitized_log"
[ -e "$asan_dir/summary" ] || exit 1

# After the tests, so that an unformatted line never hides a test result.
echo "== Formatting"
if "$here/scripts/format.sh" --check; then
    formatting="every C++ file is formatted"
else
    formatting="unformatted C++ code (listed above); scripts/format.sh formats it"
    failed=1
fi

echo
echo "== Summary"
cat "$release_dir/summary" "$web_dir/summary" "$asan_dir/summary"
printf '%s\n' "== Formatting" "$formatting"
echo "all in $SECONDS s"
exit "$failed"
