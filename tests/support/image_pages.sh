# Sourced by the end-to-end scripts that write an image and look at the
# destination's device file afterwards.

# One image line: page number and a seed for its 32 byte values.
page() {
    local n=$1 seed=$2 line
    line=$(printf 'Page %.3d=' "$n")
    for i in $(seq 0 31); do line+=$(printf '%.2X ' $(( (seed * 7 + i * 13) & 0xFF ))); done
    printf '%s\r\n' "$line"
}

# Fails, naming each missing line, unless every line of the image file is a
# line of the device file (either line end).
expect_image_in() {  # image file, device file
    local line fail=0
    while IFS= read -r line; do
        line=${line%$'\r'}
        grep -qxF -- "$line" <(tr -d '\r' < "$2") || { echo "destination lacks: $line" >&2; fail=1; }
    done < "$1"
    [ "$fail" -eq 0 ] || { echo "--- destination file:" >&2; cat "$2" >&2; exit 1; }
}
