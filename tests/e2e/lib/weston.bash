# The weston compositor for the Wayland runs of the player: sourced (with lib.bash and
# scripts/lib.sh), not run. SDL crashes in SDL_Init under weston's headless backend, so weston
# runs with its X11 backend as one window on an Xvfb of the test's own. Keys and clicks reach
# the client that weston focuses through that window (xdotool on the Xvfb); screenshots are
# taken of it.

. "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
. "$src/scripts/lib.sh"  # free_display

# weston_test BUILD NAME: what a weston test starts with: build (BUILD made absolute), out (the
# artifacts' folder NAME), work (a fresh folder) and pid (no player yet); when the test ends,
# the player is killed, weston stopped and work removed.
weston_test() {
    build=$(cd "$1" && pwd)
    out="$(artifacts)/$2"
    mkdir -p "$out"
    work=$(mktemp -d "/tmp/demo-$2.XXXXXX")
    pid=""
    trap weston_test_end EXIT
}
weston_test_end() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    stop_weston
    rm -rf "$work"
}

weston_pid=""
weston_xvfb_pid=""
# The Xvfb's screen and weston's output in device pixels; a caller may set others before
# start_weston (the benchmark's paced display is 1280x720 in both).
weston_screen=${weston_screen:-1920x1080}
weston_output=${weston_output:-1600x1000}
# start_weston WORK SCALE [--xwayland | WESTON_OPTION...]: an Xvfb and in it weston with a
# weston_output-sized output at SCALE, its socket and log under WORK, the options passed on to
# weston. Sets weston_display (the Xvfb's DISPLAY, for xdotool and import), weston_window
# (weston's X window on it), wayland_socket and, with --xwayland, weston_x_display (weston's own
# X server for X clients).
start_weston() {
    local work=$1 scale=$2 n
    shift 2
    mkdir -p "$work/run"
    chmod 700 "$work/run"
    n=$(free_display)
    Xvfb ":$n" -screen 0 "${weston_screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    weston_xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    weston_display=":$n"
    wayland_socket="wayland-demo-$n"
    rm -f "$work/weston.log"
    DISPLAY=$weston_display XDG_RUNTIME_DIR="$work/run" weston --backend=x11-backend.so \
        --width=$(( ${weston_output%x*} / scale )) --height=$(( ${weston_output#*x} / scale )) --scale="$scale" \
        --socket="$wayland_socket" --idle-time=0 --log="$work/weston.log" "$@" >/dev/null 2>&1 &
    weston_pid=$!
    weston_window=""
    weston_x_display=""
    local deadline=$(( $(now_ms) + 30000 ))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        weston_window=$(DISPLAY=$weston_display xwininfo -root -tree 2>/dev/null |
            awk '/"Weston Compositor/ { print $1; exit }')
        # The desktop shell is up once weston has launched its helper.
        if [ -n "$weston_window" ] && grep -q "launching '.*weston-desktop-shell'" "$work/weston.log" 2>/dev/null; then
            if [ "${1:-}" != --xwayland ]; then break; fi
            weston_x_display=$(sed -nE 's/.*xserver listening on display (:[0-9]+).*/\1/p' "$work/weston.log" | head -1)
            [ -n "$weston_x_display" ] && break
        fi
        sleep 0.1
    done
    [ -n "$weston_window" ] || { cat "$work/weston.log"; fail "weston did not come up"; }
    [ "${1:-}" != --xwayland ] || [ -n "$weston_x_display" ] ||
        { cat "$work/weston.log"; fail "weston started no X server for XWayland"; }
    # Room for the window's first frames: weston repaints in software.
    sleep 1
}

stop_weston() {
    if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null; fi
    if [ -n "$weston_xvfb_pid" ]; then kill "$weston_xvfb_pid" 2>/dev/null && wait "$weston_xvfb_pid" 2>/dev/null; fi
    weston_pid=""
    weston_xvfb_pid=""
}

# weston_shot FILE: weston's output as it is on screen.
weston_shot() { DISPLAY=$weston_display import -window "$weston_window" "$1"; }

# weston_keys KEY...: a click in the middle of the output (focus to the client under it), then
# the keys.
weston_keys() {
    DISPLAY=$weston_display xdotool mousemove $(( ${weston_output%x*} / 2 )) $(( ${weston_output#*x} / 2 )) click 1
    sleep 0.3
    DISPLAY=$weston_display xdotool key "$@"
}

# play WAY LOG ARGS...: starts the player ($build/demo) with ARGS on weston (started with its
# folder $work), natively (WAY wayland) or on weston's X server (xwayland), with the shim's
# frame log in LOG; returns once it has presented a few frames; sets pid and play_log.
play() {
    local way=$1 log=$2
    shift 2
    play_log=$log
    rm -f "$log"
    if [ "$way" = wayland ]; then
        env -u DISPLAY XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$wayland_socket" DEMO_SHIM_LOG="$log" \
            LD_PRELOAD="$build/tests/libdemo_shim.so" "$build/demo" "$@" 2>>"$work/demo.err" &
    else
        env -u WAYLAND_DISPLAY DISPLAY="$weston_x_display" DEMO_SHIM_LOG="$log" \
            LD_PRELOAD="$build/tests/libdemo_shim.so" "$build/demo" "$@" 2>>"$work/demo.err" &
    fi
    pid=$!
    local deadline=$(( $(now_ms) + 60000 ))
    while [ "$(awk '$1 == "frame" { n++ } END { print n + 0 }' "$log" 2>/dev/null || echo 0)" -lt 5 ]; do
        kill -0 "$pid" 2>/dev/null || { cat "$work/demo.err"; fail "$way: the player ended before its fifth frame"; }
        [ "$(now_ms)" -lt "$deadline" ] || fail "$way: fewer than 5 frames in 60 s"
        sleep 0.2
    done
}

# played_scene_time: the scene time of the last frame in the frame log of the last play (0
# before any).
played_scene_time() { awk '$1 == "frame" { t = $3 } END { print t + 0 }' "$play_log" 2>/dev/null || echo 0; }

# ended WAY WHAT: the player ends with code 0 within 15 s of WHAT.
ended() {
    local since
    since=$(now_ms)
    wait_pid_ms "$pid" 15000
    [ "$rc" = timeout ] && fail "$1: still running 15 s after $2"
    [ "$rc" = 0 ] || { cat "$work/demo.err"; fail "$1: exit code $rc after $2"; }
    echo "$1: exit 0 $(( $(now_ms) - since )) ms after $2"
    pid=""
}
