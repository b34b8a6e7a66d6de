# Screenshots of the running player checked within a retry budget, for the desktop tests on X11
# and on weston: sourced after lib.bash, not run. The player's process id is in pid; SHOOT
# arguments are a command that writes the screenshot into the file named after them.

# QUIRK: a screenshot can come before the player's first frame after a change reached the
# screen (a busy machine's late frame at a new size, weston's software repaint): it is taken
# again within this budget, each retry reported.
repaint_retries=4
# The swirl fills the picture until its squeeze at 15 s of scene time; later shots check the
# bars but not that the picture reaches its edges.
swirl_fills_ms=14000

# barred_shot WHERE FILE LABEL PAUSE_S SCENE_MS SHOOT...: waits PAUSE_S, takes a screenshot into
# FILE (SHOOT... FILE) and checks it shows the 4:3 picture with black bars (picture_bars.py,
# LABEL in its verdict), its edges reached while the command SCENE_MS prints a scene time
# before the swirl's squeeze; again within repaint_retries while not. Fails the test once they
# are spent.
barred_shot() {
    retry_within "$1" repaint_retries picture-not-barred barred_shot_once "$@" ||
        fail "$3: not the 4:3 picture with black bars"
}

barred_shot_once() {
    local file=$2 label=$3 pause=$4 scene=$5 edges=""
    shift 5
    sleep "$pause"
    if [ "$("$scene")" -gt "$swirl_fills_ms" ]; then
        edges=--no-edges
        echo "note: past the swirl's first $swirl_fills_ms ms, the picture's edges are not checked"
    fi
    "$@" "$file" || fail "$label: no screenshot"
    figure=$(python3 "$e2e_lib/picture_bars.py" $edges "$file" "$label" 2>&1)
    local ok=$?
    echo "$figure"
    return $ok
}

# The caption words "mad", "for", "world", "insanity" over the strokes, and the scene times
# within which the frame on screen must lie to show them all (they stay 400 ms).
words_at_ms=11550
words_from_ms=11300
words_until_ms=11700
# QUIRK: on a busy machine a slow frame can still be on screen when the words' window has begun,
# or be over when it has ended; the screenshot then misses them, and the run is made again within
# this budget, each retry reported.
words_retries=2

# shoot_at_words LOG FROM TIMEOUT_S SHOOT...: with the player logging its frames to LOG at
# tick_scale times real time, waits until its scene time reaches words_at_ms (timed from the
# frame log, which must show a frame from scene time FROM within TIMEOUT_S), then stops the
# player while SHOOT... takes the screenshot (a stopped window keeps the last frame it
# presented) and lets it go on. Sets stopped (now_ms); false when the log never got there.
shoot_at_words() {
    local log=$1 from=$2 timeout=$3 at
    shift 3
    at=$(DEMO_SHIM_TICK_SCALE=$tick_scale wall_at_scene_time "$log" "$from" $words_at_ms "$timeout") || return 1
    while [ "$(now_ms)" -lt "$at" ]; do sleep 0.01; done
    kill -STOP "$pid"
    stopped=$(now_ms)
    "$@"
    kill -CONT "$pid"
}

# words_on_screen LOG LABEL: the last two frames LOG shows logged before the player was stopped
# (a frame is logged just before its swap: either may be on screen), printed after LABEL and
# left in figure; true when both lie within the words' window.
words_on_screen() {
    local range
    range=$(awk -v s="$stopped" '$1 == "frame" && $NF <= s { before = last; last = $3 } END { print before + 0, last + 0 }' "$1")
    figure="frame at t=${range/ / or } ms on screen"
    echo "$2, $figure"
    [ "${range% *}" -gt "$words_from_ms" ] && [ "${range#* }" -lt "$words_until_ms" ]
}
