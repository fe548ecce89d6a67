#!/usr/bin/env bash
# duplicon-cli's bash completion, driven as bash drives it on TAB: against
# the built program, and against a stand-in program with help texts of its
# own, since the completion offers whatever the help texts list. Each case
# runs twice: with the bash-completion package's helpers loaded, and without
# them.
#   completion.sh COMPLETION-FILE PROGRAM
set -euo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The real program's ports are those of a fresh simulated bench of its own,
# never the user's: 1:0, 1:1 and 2:1.
export DUPLICON_BENCH=$work/bench DUPLICON_USER_SETTINGS=$work/user.reg DUPLICON_MACHINE_SETTINGS=$work/machine.reg DUPLICON_RECORD=$work/record.sqlite3
touch master.pkf OTHER.PKF notes.txt
mkdir images

# A program with a verify command and write --no-verify in its help texts.
cat > fake-cli <<'FAKE'
#!/usr/bin/env bash
case "$1 ${2:-}" in
"--help ") printf 'usage: duplicon-cli <command> [options]\n\ncommands:\n  verify  compare\n  write   write\n\nmore\n' ;;
"verify --help") printf 'usage: duplicon-cli verify FILE [--port TYPE:NUM] [--quiet]\n  --port TYPE:NUM  port\n' ;;
"write --help") printf 'usage: duplicon-cli write FILE [--no-verify] [--log FILE.csv]\n  --no-verify  skip\n' ;;
"ports ") printf 'Main Driver: 1:9 of 2026\nType 3: COM AB-1 1:2\n  adapter on 3:4, 3:12\nType 5: LPT\n  no adapter answers\n' ;;
*) exit 2 ;;
esac
FAKE
chmod +x fake-cli
fake=$work/fake-cli

failures=0
# The offers for the command line $1 (a trailing space starts a new word),
# sorted, on one line.
offers() {
    local line=$1
    local -a COMP_WORDS
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    local COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _duplicon_cli duplicon-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local sorted
    sorted=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u)
    echo $sorted
}
# line | what the offers must be (=), hold (+) or lack (-), space-separated
check() {
    local line=$1 how=$2 want=$3 got w
    got=$(offers "$line")
    case $how in
    =) [ "$got" = "$want" ] || { echo "FAIL [$mode] '$line': offered '$got', want '$want'"; failures=$((failures + 1)); } ;;
    +) for w in $want; do
           [[ " $got " == *" $w "* ]] || { echo "FAIL [$mode] '$line': '$w' not among '$got'"; failures=$((failures + 1)); }
       done ;;
    -) for w in $want; do
           [[ " $got " != *" $w "* ]] || { echo "FAIL [$mode] '$line': '$w' offered in '$got'"; failures=$((failures + 1)); }
       done ;;
    esac
}

cases() {
    check "$cli " + "ports read show write verify help"
    check "$cli wr" = "write"
    check "$cli --v" = "--version"
    check "$cli write --" + "--port --count --serial --protect --log --wait --timeout --no-verify --json --pace --quiet --help"
    check "$cli verify --" + "--port --wait"
    check "$cli verify " + "master.pkf"
    check "$cli write --" - "--out --hex --range"
    check "$cli read --" + "--out --range --wait --timeout --json"
    check "$cli read --" - "--count --hex"
    check "$cli ports --" = "--help --json --port --quiet"
    check "$cli write --protect " = "all"
    check "$cli write --port " = "1:0 1:1 1:2 1:3 2:1"
    check "$cli verify --port 2" = "2:1"
    check "$cli read --port " = "1:0 1:1 1:2 1:3 2:1"
    check "$cli write master.pkf --port 1:0 --wa" = "--wait"
    check "$cli write master.pkf --ti" = "--timeout"
    check "$cli read --out " + "master.pkf notes.txt"
    check "$cli show " + "master.pkf OTHER.PKF images"
    check "$cli show " - "notes.txt"
    check "$cli write --log " + "notes.txt"
    check "$cli ports " = ""
    check "$fake " = "help verify write"
    check "$fake write --" = "--help --log --no-verify"
    check "$fake verify " + "master.pkf"
    check "$fake verify --port 1:0 --" = "--help --port --quiet"
    check "$fake verify --port " = "3:12 3:4"
}

mode="plain bash"
# shellcheck source=/dev/null
source "$completion"
cases
if [ -r /usr/share/bash-completion/bash_completion ]; then
    mode="bash-completion"
    # shellcheck source=/dev/null
    source /usr/share/bash-completion/bash_completion
    # shellcheck source=/dev/null
    source "$completion"
    cases
else
    echo "FAIL: the bash-completion package is not installed (scripts/deps.sh package)"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$failures completion cases failed"; exit 1; }
echo "duplicon-cli completion: all cases passed"
