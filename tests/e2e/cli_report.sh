#!/usr/bin/env bash
# duplicon-cli report on copies made with the stand-in bus: the text tables
# fit 80 columns and hold the day's figures, the web page holds the same and
# stands alone, names that would be markup are text, and bad usage is said.
set -euo pipefail
bin="$1"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
cat > "$bench/ports.txt" <<'PORTS'
type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)
adapter 1 0
PORTS
pages() {  # FIRST LAST: lines of a master, odd values so no page is blank
    awk -v first="$1" -v last="$2" 'BEGIN {
        for (p = first; p <= last; p++) {
            line = sprintf("Page %.3d=%.2X ", p, p % 256)
            for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
            print line
        }
    }'
}
station='<b>&"x" Prüfplatz'

# The master read, three copies, then the master met by a write of another
# image: refused.
{ echo "ROM=4400000000F0010C"; pages 0 15; } > "$bench/bus/source.pkd"
status read --out "$work/master.pkf" --port 1:0 --wait 10 --quiet --station "$station"
[ "$s" -eq 0 ] || fail "read exited $s: $(cat "$work/err")"
mv "$bench/bus/source.pkd" "$bench/spare/"
for rom in 5500000000A0010C 5500000000A0020C 5500000000A0030C; do
    printf 'ROM=%s\n' "$rom" > "$bench/bus/blank.pkd"
    status write "$work/master.pkf" --port 1:0 --wait 2 --quiet --station "$station"
    [ "$s" -eq 0 ] || fail "write of $rom exited $s: $(cat "$work/err")"
    rm "$bench/bus/blank.pkd"
done
mv "$bench/spare/source.pkd" "$bench/bus/"
pages 0 3 > "$work/other.pkf"
status write "$work/other.pkf" --port 1:0 --wait 1 --quiet --station "$station"
[ "$s" -eq 3 ] || fail "a write with only the master on the bus exited $s: $(cat "$work/err")"
day=$(date +%F)

status report --day "$day"
[ "$s" -eq 0 ] || fail "report exited $s: $(cat "$work/err")"
long=$(awk 'length($0) > 80' "$work/out")
[ -z "$long" ] || fail "report lines wider than 80 columns: $long"
grep -qE "^  copies +3$" "$work/out" || fail "the copies: $(cat "$work/out")"
grep -qE "^  yield \(verified devices / devices touched\) +75\.0 %$" "$work/out" \
    || fail "the yield, 3 of 4 devices: $(cat "$work/out")"
grep -qE "^  refused: master +1$" "$work/out" || fail "the refusal by reason: $(cat "$work/out")"

status report --day "$day" --html "$work/day.html"
[ "$s" -eq 0 ] || fail "report --html exited $s: $(cat "$work/err")"
grep -qF 'data-figure="copies" data-value="3"' "$work/day.html" || fail "the page's copies"
grep -qF '&lt;b&gt;&amp;&quot;x&quot; Prüfplatz' "$work/day.html" || fail "the station's name as text"
! grep -qF '<b>' "$work/day.html" || fail "the station's name became markup"
! grep -qiE 'https?:|src=|href=|<script|<link|url\(' "$work/day.html" || fail "the page refers outside"
[ "$(grep -c 'class="hour"' "$work/day.html")" -ge 1 ] || fail "no hour drawn"

# Bad usage: said, nothing written.
status report --target 5
[ "$s" -eq 2 ] && grep -qF -- "--target is the target of a job" "$work/err" || fail "--target alone: $s $(cat "$work/err")"
status report --day 2026-13-01
[ "$s" -eq 2 ] || fail "a bad day: $s"
status report --html "$work/no/such/folder/page.html"
[ "$s" -eq 2 ] && [ -s "$work/err" ] || fail "a page that cannot be written: $s $(cat "$work/err")"
status report --day 1999-01-01
[ "$s" -eq 0 ] && grep -qF "The record holds no device for this report." "$work/out" || fail "an empty day: $(cat "$work/out")"
echo "cli_report: ok"
