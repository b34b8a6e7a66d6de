#!/usr/bin/env bash
# demo.exe under Wine, left to its end: DirectSound opens on the PulseAudio server, frames
# reach the screen, the song's channel-0 kicks keep the 4-row beat of 360 ms in what the null
# sink played, and the program ends by itself with code 0 about 82 s after its first frame.
#
# The beat: Wine's DirectSound starts a Play at its next 10 ms mixing period, so single kick
# intervals come out 360 or 370 ms rather than within 3 ms of 360; the mean over a run of at
# least 8 kicks must be 360 ms within 3 ms, plus at most 3 ms a row for the row's own time and
# the wait's granularity, which the relative 90 ms wait never makes up. Each interval is held
# against the run's own beat (its median interval): all but the worst within one mixing period
# (and 3 ms), the worst, which a loaded machine's late mixing period may push out, within
# 30 ms (a lost or doubled row moves a kick by 90). The run is looked for over most of the
# song: with Wine's resampling, the analysis places a kick at the end of position 9 a row
# early, which breaks the run there.
set -u
. "$(dirname "$0")/../lib/win32_lib.bash"
build=$1
[ -n "${PULSE_SERVER:-}" ] || fail "no PULSE_SERVER: this test needs the test command's sound server"
onsets="$e2e_lib/sound_onsets.py"
[ -f "$onsets" ] || fail "no $onsets to analyse the sound with"
win32_build "$build"
win32_wine_setup "$build"
out=$(artifacts)/win32_demo
mkdir -p "$out"

# start_playback: the null sink's recording and demo.exe started; returns once its first
# picture shows, its sound threads raised.
start_playback() {
    record_sink "$out/sound.u8" "$out/parec.log"
    trap 'kill $rec 2>/dev/null; win32_end ${pid:-0}' EXIT
    sleep 0.5

    # No rasterizer threads for llvmpipe: the demo draws flat out, and on a two-core machine the
    # sound server and Wine's DirectSound mixer need a core of their own to play without gaps.
    # Wine's timestamps on the buffer swaps time the frames.
    launched=$(now_ms)
    LP_NUM_THREADS=0 WINEDEBUG=+timestamp,+wgl win32_start "$out/stdout.log" "$out/trace.log"
    win32_wait_first_picture 60 "$out/first_picture.png" || fail "no picture within 60 s of the launch"
    first=$(now_ms)
    echo "first picture $(( first - launched )) ms after the launch (Wine start-up included)"
    win32_raise_sound_threads $pid
}

# picture_lit: the picture 4 s after the first is not black.
picture_lit() {
    sleep 4
    win32_shot "$out/after_4s.png"
    share=$(win32_lit_share "$out/after_4s.png")
    echo "4 s later: ${share} of the pixels lit"
    awk -v s="$share" 'BEGIN { exit !(s > 0.005) }' || fail "the picture 4 s after the first is black"
}

# ends_by_itself: the program ends with code 0, DirectSound having opened.
ends_by_itself() {
    wait_pid_ms $pid 110000
    ended=$(now_ms)
    [ "$rc" = timeout ] && fail "still running 110 s after its first picture"
    echo "exit code $rc, $(( ended - first )) ms after the first picture showed"
    [ "$rc" = 0 ] || fail "exit code $rc"
    grep -q "no sound device" "$out/trace.log" && fail "DirectSound did not open"
}

# frames_span_the_script: the last frame presented has t <= 82000 ms and the next one ends the
# program unpresented, so the swaps span the 82,000 ms script less two pieces this run's own
# trace bounds: the lead-in from the clock's start to the first swap (within the time since the
# rendering context was made current, the last GL set-up the trace shows) and the tail from the
# last frame to the script's end (within the last frame steps).
frames_span_the_script() {
    local swaps shown lead_in tail_step low high
    swaps=$(grep -c 'wglSwapBuffers' "$out/trace.log")
    read -r shown lead_in tail_step <<<"$(grep ':wgl:' "$out/trace.log" | awk -F: '
        /wglSwapBuffers/ {
            if (n == 0) first = $1
            else { step[n % 3] = $1 - last }
            last = $1; n++
            next
        }
        n == 0 { set_up = $1 }
        END {
            tail = 0
            for (i in step) if (step[i] > tail) tail = step[i]
            printf "%.0f %.0f %.0f\n", (last - first) * 1000, (first - set_up) * 1000, tail * 1000
        }')"
    echo "$swaps frames presented over $shown ms; lead-in at most $lead_in ms, last frame steps at most $tail_step ms"
    low=$(( 82000 - lead_in - tail_step - 20 ))
    high=$(( 82000 + tail_step + 20 ))
    [ "$shown" -ge "$low" ] && [ "$shown" -le "$high" ] ||
        fail "frames presented over $shown ms, expected the 82,000 ms script ($low to $high ms with this run's own lead-in and frame steps)"
}

# song_recorded: the recording ended and analysed by the portable build's analysis (where the
# song starts, its level, gaps and kicks), the kicks of most of the song in kicks.txt. Its
# verdict asks 3 ms of every single interval, which Wine's mixing period does not give. Sets
# gaps.
song_recorded() {
    sleep 0.5
    kill $rec 2>/dev/null
    wait $rec 2>/dev/null
    echo "recorded $(stat -c %s "$out/sound.u8") bytes from nul.monitor"
    local report head_s
    report=$(python3 "$onsets" "$out/sound.u8")
    echo "$report"
    head_s=$(sed -n 's/^first sound at \([0-9.]*\) s.*/\1/p' <<<"$report")
    [ -n "$head_s" ] || fail "the recording is silent"
    grep -q '^FAIL: too quiet' <<<"$report" && fail "the song is too quiet"
    # Wine's DirectSound mixer runs beside llvmpipe on two cores and drops a few periods when the
    # renderer takes both: counted as a figure here, while the beat check below still holds.
    gaps=$(grep -c '^dropout at' <<<"$report")
    [ "$gaps" -gt 0 ] && echo "note: $gaps dropouts around song positions 8 and 9 (Wine's mixer under load)"
    python3 "$onsets" "$out/sound.u8" "$(awk -v h="$head_s" 'BEGIN { print h + 5 }')" \
        "$(awk -v h="$head_s" 'BEGIN { print h + 45 }')" >"$out/kicks.txt" || fail "no kick onsets"
}

# kicks_on_the_beat: the beat's verdict on kicks.txt, its figures in beat.txt; false when the
# kicks are off the beat.
kicks_on_the_beat() {
    awk '
        { t[NR] = $1 * 1000 }
        END {
            # The longest run of kicks spaced like a 4-row beat (coarsely 300..420 ms).
            best_from = 1; best_n = 1; from = 1
            for (i = 2; i <= NR; i++) {
                d = t[i] - t[i - 1]
                if (d < 300 || d > 420) from = i
                if (i - from + 1 > best_n) { best_n = i - from + 1; best_from = from }
            }
            if (best_n < 8) { printf "only %d kicks on the 4-row beat, expected at least 8\n", best_n; exit 1 }
            mean = (t[best_from + best_n - 1] - t[best_from]) / (best_n - 1)
            n = 0
            for (i = best_from + 1; i < best_from + best_n; i++) iv[++n] = t[i] - t[i - 1]
            # The median interval: the beat this run kept.
            for (i = 1; i <= n; i++) s[i] = iv[i]
            for (i = 2; i <= n; i++) for (j = i; j > 1 && s[j - 1] > s[j]; j--) { x = s[j]; s[j] = s[j - 1]; s[j - 1] = x }
            beat = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
            worst = 0; next_worst = 0
            printf "%d kicks on the beat, mean interval %.2f ms, median %.2f ms; intervals:", best_n, mean, beat
            for (i = 1; i <= n; i++) {
                printf " %.1f", iv[i]
                off = iv[i] > beat ? iv[i] - beat : beat - iv[i]
                if (off > worst) { next_worst = worst; worst = off } else if (off > next_worst) next_worst = off
            }
            printf "\n"
            if (mean < 357 || mean > 375) { printf "mean beat %.2f ms, expected 360 (-3, +15)\n", mean; exit 1 }
            if (next_worst > 13) { printf "two intervals or more over 13 ms off the beat, more than one mixing period\n"; exit 1 }
            if (worst > 30) { printf "an interval %.1f ms off the beat\n", worst; exit 1 }
        }' "$out/kicks.txt" >"$out/beat.txt"
    local beat_ok=$?
    cat "$out/beat.txt"
    return $beat_ok
}

# play_once: one playback, step by step. Everything but the song's beat fails the test at once;
# the beat's verdict is returned (false, with `figure` set, Wine wound down) for the retry below.
play_once() {
    start_playback
    picture_lit
    ends_by_itself
    frames_span_the_script
    song_recorded
    kicks_on_the_beat && return 0
    figure="$(tail -1 "$out/beat.txt"); $gaps dropouts"
    win32_end "$pid"
    return 1
}

# QUIRK: Wine's DirectSound mixer shares two cores with llvmpipe, and a stall of the host now and
# then makes it miss a run of its periods (a clean-clone run had 30 dropouts within 2 s, which
# moved three kicks 10 to 30 ms). The playback is made again within this budget, each retry
# reported so its rate stays in view.
retries=2
retry_within demo retries kicks-off-beat play_once ||
    fail "the recorded song does not keep its beat (recording: $out/sound.u8)"
