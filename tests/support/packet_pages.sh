# Sourced by the end-to-end scripts that make pages holding packets: their
# check bytes, text as byte values, and a page's line in an image file.
# CRC-16 (reflected 0x8005) of the given byte values, seeded with $1; prints
# the two check bytes that make the residue come out right (complement, low
# byte first).
check_bytes() {
    local crc=$1 b i
    shift
    for b in "$@"; do
        for ((i = 0; i < 8; i++)); do
            if (((crc ^ b) & 1)); then crc=$(((crc >> 1) ^ 0xA001)); else crc=$((crc >> 1)); fi
            b=$((b >> 1))
        done
    done
    crc=$((~crc & 0xFFFF))
    echo $((crc & 0xFF)) $((crc >> 8))
}
ascii() { local s=$1 i; for ((i = 0; i < ${#s}; i++)); do printf '%d ' "'${s:i:1}"; done; }
line() {  # page, byte values (padded with zeros to 32)
    local page=$1 out n=0
    shift
    out=$(printf 'Page %.3d=' "$page")
    for b in "$@"; do out+=$(printf '%.2X ' "$b"); n=$((n + 1)); done
    while ((n < 32)); do out+='00 '; n=$((n + 1)); done
    echo "$out"
}
