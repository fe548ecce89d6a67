#!/usr/bin/env bash
# Writes duplicon-cli's manual page: the template with the version and, as
# its COMMANDS section, the help texts of the program just built. The page
# cannot fall behind the program: a command or option added to the help is
# in the manual at the next build.
#   make-cli-page.sh TEMPLATE PROGRAM VERSION OUTPUT
set -euo pipefail
template=$1 program=$2 version=$3 output=$4

# Program text as roff: backslashes and hyphens literal, no line taken for a
# request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\([.']\)/\\\\\&\1/"; }

usage=$("$program" --help)
# The command names, listed under "commands:" up to the first blank line.
mapfile -t commands < <(awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
    on && match($0, /^  [a-z][a-z0-9-]*/) { print substr($0, 3, RLENGTH - 2) }' <<<"$usage")
[ ${#commands[@]} -gt 0 ] || { echo "$program --help lists no commands" >&2; exit 1; }

section=$(for command in "${commands[@]}"; do
    printf '.SS %s\n.nf\n.RS 4\n' "$command"
    "$program" "$command" --help | roff
    printf '.RE\n.fi\n'
done)

# Through the environment: awk -v would take the backslashes for escapes.
SECTION=$section VERSION=$version awk '
    /^@COMMANDS@$/ { print ENVIRON["SECTION"]; next }
    { gsub(/@PROJECT_VERSION@/, ENVIRON["VERSION"]); print }' "$template" > "$output.tmp"
mv "$output.tmp" "$output"
