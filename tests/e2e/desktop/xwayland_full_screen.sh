#!/usr/bin/env bash
# The player started full screen through XWayland (weston's X server and X window manager,
# tests/e2e/lib/weston.bash) is full screen on each start: weston's window manager maps a window
# as an ordinary one whatever state it was created with (seen here on every start but, now and
# then, the X server's first), so the player asks again once its window shows. Each of two
# starts on one X server: the window manager's own record of the window's state
# (_NET_WM_STATE, which it rewrites when it maps a window: empty for an ordinary one) says full
# screen, the window covers the X screen from its corner (an ordinary one sits below weston's
# panel), and weston's output shows the 4:3 picture with black bars. Screenshots are kept with
# the test's artifacts.
set -u
here=$(dirname "$0")
. "$here/../lib/weston.bash"
. "$e2e_lib/shots.bash"
weston_test "$1" xwayland_full_screen
log="$work/xwayland.log"
# How long the window manager may take to act on the player's request.
settle_ms=10000

# x_state: the player's X window as weston's X server and window manager have it: its
# _NET_WM_STATE atoms, then WIDTHxHEIGHT+X+Y on the screen.
x_state() {
    local info
    info=$(DISPLAY=$weston_x_display xwininfo -name Swirlcoil 2>/dev/null) || { echo "no window"; return; }
    printf '%s %s\n' \
        "$(DISPLAY=$weston_x_display xprop -id "$(awk '/Window id:/ { print $4 }' <<<"$info")" _NET_WM_STATE |
            sed 's/.*= *//')" \
        "$(awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                /Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "%sx%s+%s+%s", w, h, x, y }' <<<"$info")"
}

start_weston "$work" 1 --xwayland
screen=$(DISPLAY=$weston_x_display xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
echo "weston's X screen: $screen"
for start in 1 2; do
    play xwayland "$log"
    deadline=$(( $(now_ms) + settle_ms ))
    until state=$(x_state); [[ $state == *_NET_WM_STATE_FULLSCREEN*" $screen+0+0" ]]; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "start $start: the player's X window is \"$state\" $settle_ms ms after its fifth frame, not full screen ($screen+0+0)"
        sleep 0.2
    done
    echo "start $start: the X window is $state"
    barred_shot "start-$start" "$out/start_$start.png" "start $start" 1 played_scene_time weston_shot
    weston_keys Escape
    ended "start $start" Escape
done
