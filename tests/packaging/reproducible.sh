#!/bin/sh
# Builds the Debian package twice, from two copies of the source in different
# directories and under different umasks, and fails unless both are the same bytes.
#
# Usage: reproducible.sh SOURCE_DIR
# SOURCE_DATE_EPOCH defaults to the date of the latest entry of packaging/changelog,
# as in a Debian package build. Only the game itself is built, with two jobs.
set -eu

source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pondlet-reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# Flags from the caller's environment would reach both builds alike, but a test
# should not depend on them.
unset CPPFLAGS CXXFLAGS LDFLAGS DESTDIR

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

# build DIR UMASK: the source in DIR/pondlet, the build in DIR/build, the package in DIR/out.
build() {
    (
        umask "$2"
        copy_source "$1/pondlet"
        cmake -S "$1/pondlet" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=OFF >/dev/null
        cmake --build "$1/build" --target pondlet -j2 >/dev/null
        cd "$1/build" && cpack -G DEB -B "$1/out" >/dev/null
    ) || { echo "the build in $1 failed" >&2; exit 1; }
}

first="$work/one"
second="$work/a/longer/path/two"
build "$first" 022
build "$second" 077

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
