#!/usr/bin/env bash
# Builds the static libpq that the Windows programs link for a line's record
# on PostgreSQL, from Debian's own source package of PostgreSQL 15,
# cross-compiled with MinGW-w64. Debian ships no Windows build of it.
#
#   scripts/libpq-mingw.sh x86_64|i686
#
# Only the client library is built: PostgreSQL's configure for the Windows
# host, then the three folders libpq is made of (src/port, src/common,
# src/interfaces/libpq), nothing of the server. No OpenSSL (there is none for
# MinGW here), so this libpq speaks no TLS; nor readline, zlib, ICU, GSSAPI,
# LDAP or translations. The result goes into a cache outside the checkout,
# keyed by the version, the architecture and the options:
#   ${DUPLICON_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/duplicon}/libpq-mingw-ARCH-VERSION-KEY
# with lib/libpq.a (libpq with the parts of src/common and src/port it uses)
# and the client headers, and the link libpq-mingw-ARCH beside it names the newest, which the mingw
# presets look in. A second run with the cache in place does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

. "$repo/scripts/debian-source.sh"
mingw_target "${1:-}"

configure_options=(--without-readline --without-zlib --without-icu --without-openssl --without-gssapi
                   --without-ldap --disable-nls)
cflags=(-O2)
# How the archive is put together; a change here makes a new one.
recipe=one-archive-own-pthread-renamed
options_text=$(printf '%s\n' "$arch" "$recipe" "${configure_options[@]}" "${cflags[@]}")
link=$cache/libpq-mingw-$arch
for done_prefix in "$cache"/libpq-mingw-"$arch"-*; do
    if [ -f "$done_prefix/.complete" ] && [ "$(cat "$done_prefix/.complete")" = "$options_text" ]; then
        ln -sfn "$(basename "$done_prefix")" "$link"
        echo "libpq for $triple is in the cache: $done_prefix"
        exit 0
    fi
done

started=$SECONDS
scripts/deps.sh windows
scripts/deps.sh postgresql-source

# The newest version whose files the archive hands out: a security update
# can be in the index a while before every mirror has its files.
full_version=
for candidate in $(debian_source_versions postgresql-15); do
    source_dir=$cache/src/postgresql-15-$candidate
    if debian_source_unpack postgresql-15 "$candidate" "$source_dir"; then
        full_version=$candidate
        break
    fi
    echo "warning: postgresql-15 $candidate could not be fetched; trying an older version" >&2
done
[ -n "$full_version" ] || { echo "no version of postgresql-15 could be fetched" >&2; exit 1; }
version=${full_version%%-*}
key=$(printf '%s\n' "$version" "$arch" "$recipe" "${configure_options[@]}" "${cflags[@]}" | sha256sum | cut -c1-12)
prefix=$cache/libpq-mingw-$arch-$version-$key

echo "== Building libpq $version ($full_version) for $triple"
build=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-libpq.XXXXXX")
trap 'rm -rf "$build"' EXIT
jobs=$(nproc)
log_failure() {
    echo "libpq for $triple: $1 failed; the end of its log:" >&2
    tail -40 "$build/$1.log" >&2
    exit 1
}
(cd "$build" && "$source_dir/configure" --host="$triple" CC="$triple-gcc-posix" CFLAGS="${cflags[*]}" \
    "${configure_options[@]}" >configure.log 2>&1) || log_failure configure
configured=$((SECONDS - started))

# The headers that are made from the catalogue's sources (error codes and
# the like) come ready in the source package: linked into place here.
make -C "$build/src/backend" generated-headers >"$build/headers.log" 2>&1 || log_failure headers
# Each folder's makefile names its objects; only those are compiled, once
# each, and put into a static archive here. (Their own rules would compile
# every file two or three times over, for the server's and a DLL's forms;
# and libpq's static library on Windows is the DLL's import library.)
print_var=$build/print-var.mk
# shellcheck disable=SC2016 # make's $(...), not the shell's
printf 'print-var:\n\t@echo $($(VARIABLE))\n' >"$print_var"
objects_of() { # DIR VARIABLE
    make -s -C "$build/$1" -f Makefile -f "$print_var" VARIABLE="$2" print-var
}
# All three in one archive, lib/libpq.a, which the linker searches over
# until nothing more in it is needed: src/common and src/port call each
# other, so as separate archives their order would matter. (Appended, not
# replaced: two folders may hold objects of the same name.)
members=()
compile() { # DIR VARIABLE LOG [OBJECT LEFT OUT...]
    local dir=$1 variable=$2 log=$3 objs=() obj
    shift 3
    for obj in $(objects_of "$dir" "$variable"); do
        case " $* " in *" $obj "*) ;; *) objs+=("$obj") ;; esac
    done
    make -C "$build/$dir" -j "$jobs" "${objs[@]}" >"$build/$log.log" 2>&1 || log_failure "$log"
    for obj in "${objs[@]}"; do members+=("$build/$dir/$obj"); done
}
compile src/port OBJS port
# What libpq's DLL takes of src/common: not its logging, which a library
# leaves to the program.
compile src/common OBJS_FRONTEND_SHLIB common
# libpq without its version resource: a program has its own.
compile src/interfaces/libpq OBJS libpq win32ver.o
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
"$triple-ar" qc "$prefix/lib/libpq.a" "${members[@]}"
# libpq brings a few pthread calls of its own for Windows (its locks are
# critical sections), which clash with MinGW's winpthreads, linked into every
# program of the -posix compilers for std::thread. Renamed in the whole
# archive, so libpq keeps calling its own, by their new names.
"$triple-nm" -g --defined-only "$build/src/interfaces/libpq/pthread-win32.o" |
    awk 'NF == 3 && $3 ~ /pthread_/ { s = $3; r = s; sub(/pthread_/, "pg_pthread_", r); print s, r }' \
        >"$build/pthread.syms"
[ -s "$build/pthread.syms" ] || { echo "libpq for $triple: no pthread calls of its own found to rename" >&2; exit 1; }
"$triple-objcopy" --redefine-syms="$build/pthread.syms" "$prefix/lib/libpq.a"
"$triple-ranlib" "$prefix/lib/libpq.a"
cp "$source_dir/src/interfaces/libpq/libpq-fe.h" "$source_dir/src/interfaces/libpq/libpq-events.h" \
    "$source_dir/src/include/postgres_ext.h" "$build/src/include/pg_config_ext.h" "$prefix/include/"
cp "$source_dir/COPYRIGHT" "$prefix/"
printf '%s\n' "$options_text" >"$prefix/.complete"
ln -sfn "$(basename "$prefix")" "$link"
took=$((SECONDS - started))
printf 'libpq %s for %s: %s\n  (%d min %02d s, of which configure %d min %02d s)\n' "$version" "$triple" "$prefix" \
    $((took / 60)) $((took % 60)) $((configured / 60)) $((configured % 60))
