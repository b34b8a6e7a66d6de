#!/usr/bin/env bash
# The player's --sharp=full on a Wayland output of scale 2 (weston, tests/e2e/lib/weston.bash, a
# 1600x1000 output of 800x500 logical pixels), natively: the picture drawn at the output's
# device pixels, not at its logical size scaled up by weston. Checked as e2e.desktop.sharp does
# on X11: the caption words at 11,550 ms lie where the classic picture's lie, with hard edges
# (a picture of half the size scaled up has a ramp around every glyph). Screenshots are kept
# with the test's artifacts.
set -u
here=$(dirname "$0")
. "$here/../lib/weston.bash"
. "$e2e_lib/shots.bash"
weston_test "$1" wayland

# --sharp on a scale-2 output, natively: the words at 11,550 ms drawn at the output's pixels.
start_weston "$work" 2
tick_scale=0.25  # weston repaints in software: a few frames a second on a loaded machine
# attempt NAME ARGS...: screenshot when scene time reaches the words (shots.bash); false when
# the frame on screen may lie outside the words' window.
attempt() {
    local name=$1
    shift
    DEMO_SHIM_TICK_SCALE=$tick_scale play wayland "$log" "$@"
    shoot_at_words "$log" 5000 120 repainted_shot "$out/scale2_$name.png" ||
        fail "$name: never reached 5 s of scene time"
    weston_keys Escape
    ended "scale 2 $name" Escape
    words_on_screen "$log" "scale 2 $name"
}
# repainted_shot FILE: weston keeps the last frame presented; the pause is its repaint of it.
repainted_shot() { sleep 0.5; weston_shot "$1"; }
# shot NAME ARGS...: attempt, again while the screenshot missed the words. QUIRK: retried, as
# shots.bash says.
shot() {
    retry_within "$1" words_retries frame-outside-words attempt "$@" ||
        fail "scale 2 $1: the screenshots missed the words"
}
log="$work/scale2.log"
shot classic
# The whole box, not the adaptive size: weston's software repaint leaves the frames no budget,
# and the adaptive picture would rightly settle at the classic size.
shot sharp --sharp=full
python3 "$e2e_lib/picture_bars.py" --no-edges "$out/scale2_sharp.png" "scale 2 sharp" || exit 1
# The classic picture is scaled 2.08 times to the box, its glyph edges ramp over two pixels; the
# sharp glyphs' own antialiasing ramps over one, and both pictures' trails and grey strokes add
# the same: seen here 0.70 of the classic's in-between greys drawn at device pixels, 1.04 drawn
# at the logical size and scaled up by weston.
python3 "$e2e_lib/caption_words.py" --max-ramp 0.8 "$out/scale2_classic.png" "$out/scale2_sharp.png" \
    "scale 2, full screen" || exit 1
