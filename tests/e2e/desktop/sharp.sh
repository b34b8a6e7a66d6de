#!/usr/bin/env bash
# The player with --sharp=full (the sharp picture always at its box's size, however slow: the
# run's clock is slowed below) on a 1920x1080 display of its own, against the classic player at the
# same scene time (11,550 ms: "mad", "for", "world", "insanity" over the strokes). Full screen:
# the picture fills the centred 1440x1080 box with black bars, and its words lie where the
# classic picture's lie, scaled to the box, within 2 % of its size, with hard edges (drawn at
# the box's own size; the classic picture scaled up by 2.25 has a ramp around every glyph).
# In a window resized to 1000x750 after the first frames, the same: the sharp picture is drawn
# at the window's new size (scaled down from 1280x960 it would have ramps too).
set -u
here=$(dirname "$0")
. "$here/../lib/lib.bash"
. "$here/../../../scripts/lib.sh"
. "$e2e_lib/shots.bash"
build=$1
dir=$(artifacts)
work=$(mktemp -d /tmp/demo-sharp.XXXXXX)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    kill "$xvfb_started_pid" 2>/dev/null && wait "$xvfb_started_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work" 1920x1080

# attempt NAME RESIZE ARGS...: plays the demo with ARGS at tick_scale times real time (resizing
# its window to RESIZE, e.g. 1000x750, once it draws, unless RESIZE is -), takes a screenshot of
# its window when the scene time reaches the words (shots.bash), and ends it. False when the
# frame on screen may lie outside the words' window (a busy machine's slow frames).
attempt() {
    local name=$1 resize=$2 log=$work/$1.log win
    shift 2
    rm -f "$log"
    DEMO_SHIM_TICK_SCALE=$tick_scale DEMO_SHIM_LOG=$log LD_PRELOAD=$build/tests/libdemo_shim.so start_demo "$build" "$@"
    win=$(xdotool search --onlyvisible --name "^Swirlcoil\$" | head -1)
    if [ "$resize" != - ]; then
        DEMO_SHIM_TICK_SCALE=$tick_scale wall_at_scene_time "$log" 0 1000 90 >/dev/null || fail "$name: no frame drawn"
        xdotool windowsize "$win" "${resize%x*}" "${resize#*x}"
    fi
    shoot_at_words "$log" 10000 90 import -window "$win" "$dir/sharp_$name.png" ||
        fail "$name: the frame log never reached 10 s of scene time"
    xdotool key Escape
    wait_pid_ms $pid 15000
    [ "$rc" = 0 ] || fail "$name: exit code $rc"
    pid=""
    words_on_screen "$log" "$name: $(identify -format %wx%h "$dir/sharp_$name.png")"
}

# shot NAME RESIZE ARGS...: attempt, again while the screenshot missed the words. QUIRK:
# retried, as shots.bash says.
shot() {
    retry_within "$1" words_retries frame-outside-words attempt "$@" ||
        fail "$1: the screenshots missed the words in $(( words_retries + 1 )) runs"
}

# The sharp runs' clock at 0.4 times real time: a sharp frame can take a quarter second on a
# busy machine, and the words stay only 400 ms of scene time. Classic frames are quick: their
# runs keep real time.
tick_scale=1
shot classic -
tick_scale=0.4
shot sharp - --sharp=full
python3 "$e2e_lib/picture_bars.py" "$dir/sharp_sharp.png" sharp || exit 1
python3 "$e2e_lib/caption_words.py" "$dir/sharp_classic.png" "$dir/sharp_sharp.png" "full screen" || exit 1

tick_scale=1
shot classic_window 1000x750 --window
tick_scale=0.4
shot sharp_window 1000x750 --window --sharp=full
python3 "$e2e_lib/caption_words.py" "$dir/sharp_classic_window.png" "$dir/sharp_sharp_window.png" \
    "window resized to 1000x750" || exit 1
echo "sharp: the words where the classic picture has them, with hard edges, full screen and resized"
