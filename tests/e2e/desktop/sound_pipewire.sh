#!/usr/bin/env bash
# The real demo's sound on PipeWire, as a desktop runs it (pipewire, wireplumber, pipewire-pulse
# and a null sink, started here and stopped again): with SDL's default backend and with SDL
# asked for its native PipeWire one, the player's sound reaches PipeWire through pipewire-pulse
# (SDL's PulseAudio backend, as PipeWire's own object list shows the stream's client), and the
# recording of the sink's monitor holds the song with its kicks on the 360 ms beat
# (sound_onsets.py judges them as for PulseAudio) and no gap over 5 ms after the song's first
# second. The driver the demo reports using, the latency its stream asked of the graph and the
# threads that had real-time priority are printed beside.
# Each playback is recorded twice at once, by parec and by pw-record: a fault of the playback is
# in both recordings, so one clean recording clears it and a fault in one only is its recorder's.
set -u
here=$(dirname "$0")
. "$here/../lib/lib.bash"
. "$here/../../../scripts/lib.sh"
build=$1
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
dir=$(artifacts)
work=$(mktemp -d /tmp/demo-pipewire.XXXXXX)
trap 'stop_pipewire; rm -rf "$work"' EXIT
start_pipewire "$work" || fail "PipeWire did not start: $(tail -5 "$work"/pipewire/*.log)"

# QUIRK: a playback through pipewire-pulse on a loaded machine now and then shows one gap of 5
# to 10 ms or one lost 90 ms block, in both recordings. The playback is made again within this
# budget, each retry reported so its rate stays in view.
retries=2
# play_through DRIVER: one playback with SDL's DRIVER (default: SDL's own choice), recorded; false
# (with `figure` set) when both recordings show a gap or the kicks off the beat.
play_through() {
    local driver=$1 raw="$dir/sound_pipewire_$1.u8" err="$dir/sound_pipewire_$1.stderr" streams ok
    local vars=(DEMO_AUDIO_STATS=1)
    [ "$driver" = default ] || vars+=(SDL_AUDIODRIVER=$driver)
    record_song "$raw" "$err" 22 "${vars[@]}"
    echo "== SDL driver $driver, recording $attempt: $(grep -o 'audio stats ([a-z]*)' "$err" | tail -1)"
    grep -q "no audio device" "$err" && fail "$driver: the demo found no audio device: $(cat "$err")"
    # The native backend's drop-outs on a loaded machine are why the player keeps to the
    # PulseAudio one (init_audio_driver): its stream must come through pipewire-pulse.
    streams=$(python3 "$e2e_lib/pw_streams.py" "$err.pw-dump" demo)
    echo "PipeWire's view of the demo's output streams (client API, name, latency): ${streams:-none}"
    echo "threads at real-time priority (process, class, level, name):" \
        "$(awk '$2 == "FF" || $2 == "RR" { printf "%s%s %s %s %s", (n++ ? ", " : ""), $1, $2, $3, $4 }
                END { if (!n) printf "none" }' "$err.sched")"
    [ -n "$streams" ] || fail "$driver: PipeWire shows no output stream of the demo ($err.pw-dump)"
    if grep -qv '^pipewire-pulse ' <<<"$streams"; then
        fail "$driver: the demo's sound reaches PipeWire other than through pipewire-pulse: $streams"
    fi
    echo "-- parec:"
    python3 "$e2e_lib/sound_onsets.py" --gaps-after 1 "$raw" && return 0
    echo "-- pw-record, the same playback:"
    python3 "$e2e_lib/sound_onsets.py" --gaps-after 1 "$raw.wav" >"$err.onsets"
    ok=$?
    cat "$err.onsets"
    if [ $ok = 0 ]; then
        echo "the fault is in parec's recording only: its recorder's, not the player's"
        return 0
    fi
    figure=$(sed -n 's/^FAIL: //p' "$err.onsets")
    return 1
}
failed=""
for driver in default pipewire; do
    retry_within "$driver" retries gaps-or-kicks play_through "$driver" || failed="$failed $driver"
done
[ -z "$failed" ] || fail "sound check failed with SDL driver:$failed (recordings in $dir)"
echo "PipeWire: through pipewire-pulse, song, beat and no gaps with both SDL drivers"
