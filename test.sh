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

# build_suite NAME DIR CONFIGURE...: configures DIR with the command CONFIGURE and
# builds it; writes how long that took to DIR/build-seconds.
build_suite() {
    local name=$1 dir=$2; shift 2
    local start=$SECONDS
    echo "== Building $name ($dir)"
    "$@" -S "$here" -B "$dir" >/dev/null || return
    cmake --build "$dir" -j"$jobs" || return
    echo $((SECONDS - start)) >"$dir/build-seconds"
}

# test_suite NAME DIR: runs the tests of a built suite; writes CTest's summary and the
# times to DIR/summary, and fails if a test failed.
test_suite() {
    local name=$1 dir=$2
    local start=$SECONDS log="$dir/ctest-output.log" status=0
    echo "== Testing $name ($dir)"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$log" || status=1
    { echo "== $name ($dir)"
      echo "built in $(cat "$dir/build-seconds") s, tested in $((SECONDS - start)) s"
      sed -n '/% tests passed/,$p' "$log"; } >"$dir/summary"
    return "$status"
}

for dir in "$release_dir" "$web_dir" "$asan_dir"; do
    mkdir -p "$dir"
    rm -f "$dir/build-seconds" "$dir/summary"
done
# The web suite builds beside the Release suite, and the sanitized suite builds and
# is tested beside the browsers, at the lowest priority, each into its log.
web_log="$web_dir/build-output.log"
asan_log="$asan_dir/suite-output.log"
(renice -n 19 -p "$BASHPID" >/dev/null
 NODE_PATH=/usr/share/nodejs build_suite web "$web_dir" emcmake cmake \
    -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON) >"$web_log" 2>&1 &
web_build=$!
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

build_suite Release "$release_dir" cmake -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
test_suite Release "$release_dir" || failed=1
if ! wait "$web_build"; then
    cat "$web_log"
    echo "Building the web suite failed (its output is above)" >&2
    exit 1
fi
(renice -n 19 -p "$BASHPID" >/dev/null
 build_suite sanitized "$asan_dir" cmake -DCMAKE_BUILD_TYPE=Debug -DPONDLET_BUILD_TESTS=ON -DPONDLET_SANITIZE=ON &&
     test_suite sanitized "$asan_dir") >"$asan_log" 2>&1 &
asan_suite=$!
test_suite web "$web_dir" || failed=1
wait "$asan_suite" || failed=1
cat "$asan_log"
[ -e "$asan_dir/summary" ] || exit 1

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
cat "$release_dir/summary" "$web_dir/summary" "$asan_dir/summary"
printf '%s\n' "${summary[@]}"
echo "all in $SECONDS s"
exit "$failed"
