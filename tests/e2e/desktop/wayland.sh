#!/usr/bin/env bash
# The player under Wayland, in weston (tests/e2e/lib/weston.bash: its X11 backend on an Xvfb of
# this test's own, a 1600x1000 output), run both ways a Wayland desktop runs it: as a native
# Wayland client (WAYLAND_DISPLAY, no DISPLAY: the X11-only code must stand aside) and through
# XWayland (weston's X display, no WAYLAND_DISPLAY: weston's X window manager). Each way: full
# screen with the 4:3 picture and black bars; F11 to a window (the desktop shows beside it) and
# Alt+Enter back; Escape ends it with code 0; closed from outside it ends with code 0 too.
# What closing amounts to differs: weston's shell has no close key, and a native client's only
# close button is the frame SDL draws itself (where libdecor's plugin is installed), so its
# close here is weston's own end (its X11 window closed); an X client gets the close button of the
# frame weston's window manager draws, whose request (WM_DELETE_WINDOW) is sent as it sends it.
# Screenshots are kept with the test's artifacts.
set -u
here=$(dirname "$0")
. "$here/../lib/weston.bash"
. "$e2e_lib/shots.bash"
weston_test "$1" wayland

# shot_full WAY NAME: the output shows the 4:3 picture with black bars. QUIRK: retried, as
# shots.bash says.
shot_full() { barred_shot "$1-$2" "$out/$1_$2.png" "$1 $2" 1 played_scene_time weston_shot; }

# shot_window WAY NAME: the output shows the desktop beside a window: most of the bars' area
# (the sides of the output outside its 4:3 middle) is lit by weston's desktop. QUIRK: retried
# for the same late repaint as shot_full.
shot_window() {
    retry_within "$1-$2" repaint_retries no-window desktop_beside_window "$@" ||
        fail "$1 $2: the output does not show a window on the desktop"
}
desktop_beside_window() {
    sleep 1
    weston_shot "$out/$1_$2.png" || fail "no screenshot of weston's output"
    local share
    share=$(convert "$out/$1_$2.png" \( -clone 0 -crop 130x1000+0+0 +repage \) \
        \( -clone 0 -crop 130x1000+1470+0 +repage \) -delete 0 +append \
        -colorspace HSB -channel B -separate -threshold 7% -format '%[fx:mean]' info:)
    echo "$1 $2: ${share} of the sides lit"
    figure="$share of the sides lit"
    awk -v s="$share" 'BEGIN { exit !(s > 0.3) }'
}

for way in wayland xwayland; do
    if [ "$way" = xwayland ]; then start_weston "$work" 1 --xwayland; else start_weston "$work" 1; fi
    log="$work/$way.log"

    play "$way" "$log"
    shot_full "$way" full_screen
    weston_keys F11
    shot_window "$way" window
    DISPLAY=$weston_display xdotool key alt+Return
    shot_full "$way" full_screen_again
    weston_keys Escape
    ended "$way" Escape

    play "$way" "$log" --window
    shot_window "$way" started_in_window
    if [ "$way" = wayland ]; then
        DISPLAY=$weston_display "$build/tests/close_window" "$weston_window" || fail "could not close weston's window"
        ended "$way" "weston's window was closed"
        wait_pid_ms "$weston_pid" 10000
        [ "$rc" = timeout ] && fail "weston still runs after its window was closed"
        weston_pid=""
    else
        # Weston's window manager asks an X client to close by WM_DELETE_WINDOW, as any does
        # (from the close button of the frame it draws); the request is sent here as it sends
        # it. Clicking that button with xdotool closed the window in two runs of five here and did
        # nothing in the others (why was not found).
        DISPLAY=$weston_x_display xwininfo -name Swirlcoil >/dev/null 2>&1 ||
            fail "xwayland: no window named Swirlcoil on weston's X display"
        weston_shot "$out/xwayland_framed_window.png"
        DISPLAY=$weston_x_display "$build/tests/close_window" Swirlcoil || fail "xwayland: could not ask the window to close"
        ended "$way" "the window manager's close request"
    fi
    stop_weston
done
