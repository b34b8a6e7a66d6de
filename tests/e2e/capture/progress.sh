#!/usr/bin/env bash
# demo-capture tells how far it is. On a terminal: a bar (frames done/total, rate, speed, time
# left) and a summary. Into a file or a pipe (a script, a log): a plain line at each tenth of
# the frames and the summary, nothing on stdout. Over the whole demo, each time-left estimate it
# prints is checked against the time the capture then really took.
set -u
. "$(dirname "$0")/../lib/lib.bash"
build=$(cd "$1" && pwd)
work_folder capture-progress
cmd="$build/demo-capture --format png --fps 10 --end 3000"

# On a pseudo-terminal (script(1) gives the program one).
script -qec "$cmd -o $work/tty" /dev/null >"$work/tty.out" </dev/null || fail "capture on a terminal failed"
screen=$(tr '\r' '\n' <"$work/tty.out")
grep -qE '\] 31/31 frames .* fps .*x real time .*0:00 left' <<<"$screen" || fail "no finished progress bar: $screen"
grep -q "wrote $work/tty: 31 frames (3.10 s)" <<<"$screen" || fail "no summary: $screen"
echo "terminal: $(grep -m1 wrote <<<"$screen")"

# Into a file: a line at each tenth of the 31 frames, then the summary.
$cmd -o "$work/file" >"$work/file.out" 2>"$work/file.err" || fail "capture into a file failed"
[ -s "$work/file.out" ] && fail "stdout not empty: $(cat "$work/file.out")"
[ -f "$work/file/frame_00030.png" ] || fail "frames missing"
cat "$work/file.err"
grep -q $'\r' "$work/file.err" && fail "a terminal's carriage returns in the file"
[ "$(grep -cE '^demo-capture: [0-9]+/31 frames \([0-9]+ %\), [0-9.]+x real time' "$work/file.err")" = 10 ] ||
    fail "expected 10 progress lines for 31 frames"
tail -1 "$work/file.err" | grep -q "^wrote $work/file: 31 frames (3.10 s) in .* s, .*x real time$" ||
    fail "the last line is not the summary"

# The whole demo as play.sh renders it without a display (at 30 fps, to spend half the time),
# its stderr through a pipe that notes when each line came.
started=$(now_ms)
"$build/demo-capture" --fps 30 -o "$work/demo.mp4" 2> >(while IFS= read -r line; do echo "$(now_ms) $line"; done >"$work/demo.err") ||
    fail "capture of the whole demo failed: $(cat "$work/demo.err")"
ended=$(now_ms)
sleep 0.5  # the reader of the pipe writes its last line
cat "$work/demo.err"
lines=$(grep -c ' demo-capture: .* frames (.* %)' "$work/demo.err")
[ "$lines" -ge 9 ] && [ "$lines" -le 11 ] || fail "$lines progress lines over the whole demo, expected about ten"
grep -q " wrote $work/demo.mp4: 2461 frames (82.03 s) in .* s, .*x real time$" "$work/demo.err" ||
    fail "no summary at the end"
echo "whole demo: $lines progress lines in $(( (ended - started) / 1000 )) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
# An estimate is right within a factor of three, give or take 5 s: the scenes differ in cost
# and other work on a shared machine changes the pace, but the one that said 16 minutes for a
# 67-second capture fails.
estimates=0
while read -r at minutes seconds; do
    left=$(( 10#$minutes * 60 + 10#$seconds ))
    real=$(( (ended - at) / 1000 ))
    echo "estimate: $left s left, $real s taken"
    [ "$left" -le $(( 3 * real + 5 )) ] && [ $(( 3 * left + 5 )) -ge "$real" ] ||
        fail "the estimate said $left s left when $real s were"
    estimates=$(( estimates + 1 ))
done < <(sed -nE 's/^([0-9]+) demo-capture: .*, ([0-9]+):([0-9]+) left$/\1 \2 \3/p' "$work/demo.err")
[ "$estimates" -ge 8 ] || fail "only $estimates lines estimate the time left"
