#!/usr/bin/env bash
# The flashing-lights notice is there and true. The player's --help, the capture tool's --help
# and the README each carry one line "Flashing lights: from N s on ... up to M ... a second",
# with the same N and M; in the whole demo rendered at 25 fps, the picture first goes from lit
# to black twice within one second at N s, give or take a second (before, it does so at most
# once a second: the lit first frame goes black for the demo's first 200 ms), and in no second
# more than M times.
set -u
. "$(dirname "$0")/../lib/lib.bash"
build=$(cd "$1" && pwd)
work_folder flash-notice

# claim TEXT: "N M" from the notice's line in TEXT.
claim() {
    grep -i 'flashing lights' <<<"$1" | sed -nE 's/.*from ([0-9]+) s on.* up to ([0-9]+|four) times a second.*/\1 \2/p' |
        sed 's/four/4/' | head -1
}
player=$(claim "$("$build/demo" --help)")
capture=$(claim "$("$build/demo-capture" --help)")
readme=$(claim "$(cat "$src/README.md")")
echo "notice (from N s on, up to M a second): player '$player', capture tool '$capture', README '$readme'"
[ -n "$player" ] || fail "the player's --help has no flashing-lights notice"
[ "$capture" = "$player" ] || fail "the capture tool's --help says '$capture', the player's '$player'"
[ "$readme" = "$player" ] || fail "the README says '$readme', the player's --help '$player'"
read -r from most <<<"$player"

"$build/demo-capture" -f lossless --fps 25 -o "$work/demo.mkv" 2>"$work/capture.err" ||
    { cat "$work/capture.err"; fail "the capture failed"; }
# Each frame's brightest pixel after averaging 10 x 10 blocks, one byte a frame; frame k shows
# scene time floor(k * 1000 / 25) ms.
ffmpeg -v error -i "$work/demo.mkv" -vf "scale=64:48:flags=area,format=gray" -f rawvideo - |
    python3 -c '
import sys
data = sys.stdin.buffer.read()
n = 64 * 48
for k in range(len(data) // n):
    print(k * 40, max(data[k * n:(k + 1) * n]))
' >"$work/brightest" || fail "ffmpeg could not read the capture back"
echo "$(wc -l <"$work/brightest") frames read back"
# Onsets: a black frame (nothing above 8) right after a lit one (something above 24).
awk 'prev > 24 && $2 <= 8 { print $1 } { prev = $2 }' "$work/brightest" >"$work/onsets"
# For each flash: how many start within the second from it.
awk '{ t[NR] = $1 } END { for (i = 1; i <= NR; i++) { n = 0; for (j = i; j <= NR && t[j] < t[i] + 1000; j++) n++; print t[i], n } }' \
    "$work/onsets" >"$work/per_second"
echo "$(wc -l <"$work/onsets") flashes, at (ms, flashes in the second from it): $(tr '\n' ' ' <"$work/per_second")"
first=$(awk '$2 >= 2 { print $1; exit }' "$work/per_second")
[ -n "$first" ] || fail "no repeated flashes seen at all"
[ "$first" -ge $(( from * 1000 - 1000 )) ] && [ "$first" -lt $(( from * 1000 + 1000 )) ] ||
    fail "the flashing starts at $first ms, the notice says from $from s on"
read -r at worst < <(sort -k2,2n "$work/per_second" | tail -1)
echo "flashing from $first ms; at most $worst flashes in a second (from $at ms)"
[ "$worst" -le "$most" ] || fail "$worst flashes in the second from $at ms, the notice says up to $most"
