#!/usr/bin/env bash
# Builds the picture reader's fuzzer with clang and runs it from seeds the project makes.
#
#   fuzz/run.sh [seconds]     default 60; the corpus it grows is kept for the next run
#
# Installs what is missing (clang-14 with libFuzzer and its sanitizer runtimes),
# builds in build-fuzz beside fuzz/ (or $PONDLET_FUZZ_BUILD_DIR), writes the seeds
# (the picture tests' files and the shipped duck) and runs until the time is up or
# something is found; a finding's input lands in build-fuzz/findings/. Further
# arguments go to libFuzzer (e.g. -jobs=2).
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
root=$(dirname "$fuzz_dir")
build=${PONDLET_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true

# shellcheck source=../scripts/packages.sh
source "$root/scripts/packages.sh"
ensure_packages "${build_packages[@]}" clang-14 libfuzzer-14-dev libclang-rt-14-dev

cmake -S "$fuzz_dir" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

seeds=$build/seeds
rm -rf "$seeds"
"$build/make_seeds" "$seeds"
cp "$root/assets/kaczka.png" "$seeds/kaczka.png"
cp "$fuzz_dir"/regressions/*.png "$seeds/" 2>/dev/null || true
mkdir -p "$build/corpus" "$build/findings"

echo "Fuzzing for $seconds s; new inputs go to $build/corpus"
exec "$build/picture_fuzzer" -max_total_time="$seconds" -max_len=32768 -dict="$fuzz_dir/png.dict" \
    -artifact_prefix="$build/findings/" -print_final_stats=1 "$@" "$build/corpus" "$seeds"
