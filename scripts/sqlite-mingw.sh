#!/usr/bin/env bash
# Builds the static SQLite that the Windows programs link for the production
# record, from Debian's own source package of sqlite3, cross-compiled with
# MinGW-w64. Debian ships no Windows build of it.
#
#   scripts/sqlite-mingw.sh x86_64|i686
#
# The source tree makes its one-file form (sqlite3.c) with the host's tools,
# which the cross compiler then builds into a static library. The result goes
# into a cache outside the checkout, keyed by the version, the architecture
# and the compile line:
#   ${DUPLICON_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/duplicon}/sqlite3-mingw-ARCH-VERSION-KEY
# and the link sqlite3-mingw-ARCH beside it names the newest, which the mingw
# presets look in. A second run with the cache in place does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

. "$repo/scripts/debian-source.sh"
mingw_target "${1:-}"

# Threads on (the window, a gang's board and the watch of an interrupted run
# share a process); no extension loading: the record never loads code.
cflags=(-O2 -DNDEBUG -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION)
options_text=$(printf '%s\n' "$arch" "${cflags[@]}")
link=$cache/sqlite3-mingw-$arch
for done_prefix in "$cache"/sqlite3-mingw-"$arch"-*; do
    if [ -f "$done_prefix/.complete" ] && [ "$(cat "$done_prefix/.complete")" = "$options_text" ]; then
        ln -sfn "$(basename "$done_prefix")" "$link"
        echo "SQLite for $triple is in the cache: $done_prefix"
        exit 0
    fi
done

scripts/deps.sh windows
scripts/deps.sh sqlite-source
full_version=$(debian_source_version sqlite3)
version=${full_version%%-*}
key=$(printf '%s\n' "$version" "$arch" "${cflags[@]}" | sha256sum | cut -c1-12)
prefix=$cache/sqlite3-mingw-$arch-$version-$key

source_dir=$cache/src/sqlite3-$full_version
debian_source_unpack sqlite3 "$full_version" "$source_dir"

# The one-file form, made once for both architectures.
amalgamation=$cache/src/sqlite3-amalgamation-$full_version
if [ ! -f "$amalgamation/sqlite3.c" ]; then
    echo "== Making sqlite3.c from Debian's sqlite3 $full_version"
    rm -rf "$amalgamation.build"
    mkdir -p "$amalgamation.build"
    (cd "$amalgamation.build" && "$source_dir/configure" --disable-tcl >configure.log 2>&1 &&
        make -s sqlite3.c >make.log 2>&1) || { tail -40 "$amalgamation.build"/*.log >&2; exit 1; }
    mkdir -p "$amalgamation"
    cp "$amalgamation.build/sqlite3.c" "$amalgamation.build/sqlite3.h" "$amalgamation/"
    rm -rf "$amalgamation.build"
fi

echo "== Building SQLite $version for $triple"
build=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-sqlite.XXXXXX")
trap 'rm -rf "$build"' EXIT
"$triple-gcc-posix" "${cflags[@]}" -c "$amalgamation/sqlite3.c" -o "$build/sqlite3.o"
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
"$triple-ar" rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
cp "$amalgamation/sqlite3.h" "$prefix/include/"
cp "$source_dir/LICENSE.md" "$prefix/" 2>/dev/null || true
printf '%s\n' "$options_text" >"$prefix/.complete"
ln -sfn "$(basename "$prefix")" "$link"
echo "SQLite $version for $triple: $prefix"
