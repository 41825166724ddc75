#!/bin/sh
# Builds the Debian package from two copies of the source in different directories
# and under different umasks, and fails unless both are the same bytes.
#
# Usage: reproducible.sh SOURCE_DIR [BUILD_DIR]
# With BUILD_DIR, a Release build of SOURCE_DIR, that build is the first copy: only
# the second is built, with the same flags and under a umask other than the caller's.
# SOURCE_DATE_EPOCH defaults to the date of the latest entry of packaging/changelog,
# as in a Debian package build. Only the game itself is built, with two jobs.
set -eu

source_dir=$(cd "$1" && pwd)
given_build=${2:+$(cd "$2" && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/pondlet-reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# Flags from the caller's environment would reach both builds alike, but a test
# should not depend on them.
unset CPPFLAGS CXXFLAGS LDFLAGS DESTDIR

# The value of a variable in the given build's cache.
cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$given_build/CMakeCache.txt"
}

# The files a fresh clone would hold: tracked and new ones, nothing ignored.
copy_source() {
    mkdir -p "$1"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            tar --null --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
    else
        tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$1" -xf -
    fi
}

# pack BUILD OUT: the package of the build in BUILD, in OUT.
pack() {
    (cd "$1" && cpack -G DEB -B "$2" >/dev/null) || { echo "packing the build in $1 failed" >&2; exit 1; }
}

# build DIR UMASK [CMAKE_OPTION...]: the source in DIR/pondlet, the build in
# DIR/build, the package in DIR/out.
build() {
    dir=$1 mask=$2
    shift 2
    (
        umask "$mask"
        copy_source "$dir/pondlet"
        cmake -S "$dir/pondlet" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
        cmake --build "$dir/build" --target pondlet -j2 >/dev/null
        pack "$dir/build" "$dir/out"
    ) || { echo "the build in $dir failed" >&2; exit 1; }
}

first="$work/one"
second="$work/a/longer/path/two"
if [ -n "$given_build" ]; then
    if [ "$(umask)" = 0077 ]; then other_umask=022; else other_umask=077; fi
    echo "the first package: the build in $given_build (umask $(umask)); the second: umask $other_umask"
    pack "$given_build" "$first/out"
    # The tests change nothing of the game, so the second copy leaves them out: cpack
    # builds every target before it packs, and would otherwise compile them all again.
    build "$second" "$other_umask" -DPONDLET_BUILD_TESTS=OFF \
        -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(cached CMAKE_EXE_LINKER_FLAGS)" \
        -DPONDLET_CPPFLAGS="$(cached PONDLET_CPPFLAGS)"
else
    build "$first" 022 -DPONDLET_BUILD_TESTS=OFF
    build "$second" 077 -DPONDLET_BUILD_TESTS=OFF
fi

one=$(ls "$first"/out/*.deb)
two=$(ls "$second"/out/*.deb)
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
(cd "$work" && sha256sum "${one#"$work"/}" "${two#"$work"/}")
if cmp -s "$one" "$two"; then
    echo "the two packages are identical"
    exit 0
fi

echo "the two packages differ" >&2
for deb in "$one" "$two"; do
    dpkg-deb -c "$deb" >"$deb.contents"
    mkdir "$deb.files" && dpkg-deb -x "$deb" "$deb.files"
done
diff "$one.contents" "$two.contents" >&2 || true
diff -r "$one.files" "$two.files" >&2 || true
if command -v readelf >/dev/null; then
    for deb in "$one" "$two"; do
        readelf -n "$deb.files/usr/lib/games/pondlet/pondlet" | grep 'Build ID' >&2 || true
    done
fi
exit 1
