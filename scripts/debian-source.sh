# Sourced by the scripts that cross-build a library from Debian's own source
# package (qt-mingw.sh, sqlite-mingw.sh, libpq-mingw.sh). The source comes through apt from a
# source list of these scripts' own under $cache/apt, so the machine's apt
# sources are left as they are. apt checks the archive's signature on the
# source index and the index's hashes on the .dsc; dpkg-source then checks
# the .dsc's hashes on every tarball it unpacks.
#
#   debian_source_version PACKAGE         prints the newest version in the index
#   debian_source_versions PACKAGE        prints every version in the index,
#                                         the newest first
#   debian_source_unpack PACKAGE VERSION DIR
#                                         fetches it and unpacks it into DIR
#   mingw_target ARCH                     checks ARCH (x86_64 or i686), sets
#                                         $arch, $triple and $cache (made)
# The first two need $cache.

mingw_target() {
    case "${1:-}" in
        x86_64 | i686) ;;
        *)
            echo "usage: $(basename "$0") x86_64|i686" >&2
            exit 2
            ;;
    esac
    arch=$1
    triple=$arch-w64-mingw32
    cache=${DUPLICON_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/duplicon}
    mkdir -p "$cache"
}

debian_source_apt() {
    local apt_dir=$cache/apt keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
    "$@" -o "Dir::Etc::SourceList=$apt_dir/sources.list" \
        -o "Dir::Etc::SourceParts=$apt_dir/parts" \
        -o "Dir::State::Lists=$apt_dir/lists" \
        -o "Dir::Cache=$apt_dir/cache" \
        -o "APT::Sandbox::User=root"
}

debian_source_versions() {
    local versions
    debian_source_apt apt-get -qq update
    versions=$(debian_source_apt apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -uVr)
    [ -n "$versions" ] || { echo "$1 is not in Debian's source index" >&2; return 1; }
    printf '%s\n' "$versions"
}

debian_source_version() {
    local versions
    versions=$(debian_source_versions "$1") || return 1
    printf '%s\n' "${versions%%$'\n'*}"
}

debian_source_unpack() {
    local package=$1 version=$2 dir=$3 fetch dsc
    [ -f "$dir/.unpacked" ] && return 0
    fetch=$(dirname "$dir")/fetch-$package
    rm -rf "$fetch" "$dir"
    mkdir -p "$fetch"
    # Fails (returns 1) when the archive does not hand the files out, so a
    # caller may try an older version; set -e alone would not stop here when
    # the caller tests the result.
    (cd "$fetch" && debian_source_apt apt-get -qq source --download-only "$package=$version") ||
        { rm -rf "$fetch"; return 1; }
    dsc=$(ls "$fetch/${package}_"*.dsc) || return 1
    # Checks every tarball against the hashes in the .dsc, then applies
    # Debian's patches. (The .dsc's own OpenPGP signature needs a keyring that
    # is not installed; apt has already checked the .dsc's hash against the
    # signed source index.)
    dpkg-source -x "$dsc" "$dir" >/dev/null || return 1
    rm -rf "$fetch"
    touch "$dir/.unpacked"
}
