#!/usr/bin/env python3
"""WebKit's lost blocks: N live playbacks of the page in WebKitGTK's MiniBrowser, alternately
"play fullscreen" and "play" on a fresh page as the browser tests click them, each recorded twice
at once from the null sink's monitor (a fault in both recordings is the playback's). Per
playback it tabulates the silences over 5 ms after the song's first second and whether the
kicks of positions 8 and 9 keep their beat (sound_onsets.py, sample-exact), and beside them what
the page saw while it played: long main-thread tasks where the engine reports them
(PerformanceObserver 'longtask'), the time of each of the page's animation frames (the demo's
own main-thread work), the longest gap between the page's 10 ms timer ticks, and how
far the audio clock is ahead of the output (currentTime less getOutputTimestamp's contextTime)
and how far it fell behind the wall clock. Prints figures; never fails on them.
Run by scripts/bench-webkit.sh, which starts the servers (and the load).
Usage: PYTHONPATH=tests/e2e/lib:tests/e2e/web /usr/bin/python3 webkit_blocks.py NATIVE_BUILD WEB_BUILD N KEEP_FOLDER
       ... webkit_blocks.py --analyse KEEP_FOLDER   (the sound columns again, for kept recordings)"""
import contextlib
import io
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import sound_onsets  # noqa: E402
import test_sound  # noqa: E402
import web_lib  # noqa: E402

MODES = [("play-fullscreen", "fullscreen"), ("play", "window")]
TAIL_S = 1      # s: a run of sound shorter than this at a recording's start, then
TAIL_GAP_S = 0.2  # s of silence, is a page that played before
# Injected once the page has loaded, before the click: the page's own view of its main thread
# and its audio clock while it plays.
WATCH = """
const w = window.demoWatch = { longtask: null, tasks: [], timerGapMax: 0, timerGaps50: 0,
    marginMin: Infinity, marginMax: 0, lagMax: 0, lagJumps: [], samples: 0, base: null, out: null };
try {
  w.longtask = PerformanceObserver.supportedEntryTypes.includes('longtask');
  if (w.longtask) new PerformanceObserver((list) => {
    for (const e of list.getEntries()) w.tasks.push(Math.round(e.duration));
  }).observe({ entryTypes: ['longtask'] });
} catch (e) { w.longtask = 'error: ' + e; }
// The page's own main-thread work: every animation-frame callback (the demo's frames) timed.
w.frames = 0; w.frameMsMax = 0; w.frames50 = 0; w.frameMs = 0;
const raf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) => raf((t) => {
  const s = performance.now();
  callback(t);
  const d = performance.now() - s;
  w.frames++; w.frameMs += d; if (d > w.frameMsMax) w.frameMsMax = d; if (d > 50) w.frames50++;
});
let last = performance.now(), wall0 = null, audio0 = null, lag = 0;
setInterval(() => {
  const now = performance.now();
  const gap = now - last;
  last = now;
  if (gap > w.timerGapMax) w.timerGapMax = gap;
  if (gap > 50) w.timerGaps50++;
  const c = window.demoPage.context;
  if (!c || c.state !== 'running' || !window.demoPage.frames) return;
  if (w.base === null) { w.base = c.baseLatency; w.out = c.outputLatency; }
  if (c.getOutputTimestamp) {
    const ts = c.getOutputTimestamp();
    if (ts.contextTime > 0) {
      const margin = (c.currentTime - ts.contextTime) * 1000;
      w.marginMin = Math.min(w.marginMin, margin);
      w.marginMax = Math.max(w.marginMax, margin);
    }
  }
  if (wall0 === null) { wall0 = now; audio0 = c.currentTime; }
  const behind = (now - wall0) - (c.currentTime - audio0) * 1000;  // ms the audio clock lost
  if (behind - lag > 20) w.lagJumps.push([Math.round((now - wall0) / 100) / 10, Math.round(behind - lag)]);
  lag = Math.max(lag, behind);
  w.lagMax = Math.max(w.lagMax, behind);
  w.samples++;
}, 10);
"""


def song_head(signal):
    """Where the song starts: the first sound, past any short run of sound that ends in silence
    (a page that played before, heard on until it closed; the song has no rest over 5 ms in its
    first seconds)."""
    head = sound_onsets.first_sound(signal)
    while head is not None:
        quiet = 0
        for i in range(head, min(len(signal), head + TAIL_S * sound_onsets.RATE)):
            quiet = quiet + 1 if signal[i] == 0 else 0
            if quiet >= TAIL_GAP_S * sound_onsets.RATE:
                break
        else:
            return head
        rest = sound_onsets.first_sound(signal[i:])
        head = None if rest is None else i + rest
    return None


def judge(path):
    """(gaps over 5 ms after the song's first second as [(s, ms)], the beat check's failures),
    from the song's start on (song_head)."""
    signal = sound_onsets.read_recording(path)
    head = song_head(signal)
    if head is None:
        return [], ["silent"]
    gaps = sound_onsets.gaps_after(signal, head, 1.0)
    song = path + ".song"
    with open(path, "rb") as f, open(song, "wb") as out:
        out.write(f.read()[head:])
    with contextlib.redirect_stdout(io.StringIO()):
        return gaps, sound_onsets.check(song, sample_exact=True)


def playback(browser, server, button, raw):
    def start():
        browser.open(server.url("?hooks"))
        browser.wait_title(["Swirlcoil"], 20)
        browser.js(WATCH)
        time.sleep(0.5)
        browser.click(button)

    test_sound.record(browser, start, raw, test_sound.RECORD_S, test_sound.RECORD_S + 40)
    watch = browser.js("return window.demoWatch;")
    watch["threads"] = threads()
    state = browser.js("return { fullscreen: !!document.fullscreenElement, playing: window.demoPage.playing };")
    if state["fullscreen"]:
        browser.js("document.exitFullscreen();")
        time.sleep(0.5)
    test_sound.silence_page(browser)
    return watch, state


def threads():
    """The threads of WebKit and the sound server with their scheduling, as the playback ends:
    whether those that carry the sound got real-time priority."""
    ps = subprocess.run(["ps", "-eLo", "pid,tid,cls,rtprio,pcpu,comm"], capture_output=True, text=True).stdout
    processes = {}
    for line in ps.splitlines()[1:]:
        pid, tid, cls, prio, cpu, comm = line.split(None, 5)
        if pid == tid:
            processes[pid] = comm
    wanted = ("WebKit", "MiniBrowser", "pulseaudio")
    return [line.split(None, 5) for line in ps.splitlines()[1:]
            if any(w in processes.get(line.split()[0], "") for w in wanted) and
            (line.split()[2] != "TS" or float(line.split()[4]) >= 5)]


def cell_gaps(gaps):
    return "-" if not gaps else " ".join(f"{at:.1f}s:{ms:.0f}ms" for at, ms in gaps[:4])


def analyse(keep):
    """The sound columns again for the recordings kept in a folder, and their summary."""
    print("| # | mode | silences > 5 ms (1st / 2nd recording) | kicks (1st / 2nd) | in both |")
    print("|---|---|---|---|---|")
    found = {"fullscreen": [], "window": []}
    for name in sorted(f for f in os.listdir(keep) if f.endswith(".u8")):
        raw = os.path.join(keep, name)
        mode = name[len("play00_"):-len(".u8")]
        g1, f1 = judge(raw)
        g2, f2 = judge(test_sound.second_recording(raw))
        both = bool((g1 or f1) and (g2 or f2))
        print(f"| {name[4:6]} | {mode} | {cell_gaps(g1)} / {cell_gaps(g2)} | "
              f"{'ok' if not f1 else 'off'} / {'ok' if not f2 else 'off'} | {'yes' if both else '-'} |")
        found[mode].append((both, [ms for _, ms in (g1 if len(g1) <= len(g2) else g2)] if both else [],
                            bool(f1 and f2)))
    for mode, runs in found.items():
        lengths = sorted(ms for _, ls, _ in runs for ms in ls)
        print(f"{mode}: {sum(b for b, _, _ in runs)} of {len(runs)} playbacks with a fault in both recordings "
              f"(kicks off in both: {sum(k for _, _, k in runs)}); silences in both: {len(lengths)}, "
              f"median {statistics.median(lengths) if lengths else 0:.0f} ms, longest {max(lengths, default=0):.0f} ms")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--analyse":
        analyse(sys.argv[2])
        return
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    native_build, web, count, keep = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    os.makedirs(keep, exist_ok=True)
    server = web_lib.Server(web)
    browser = web_lib.WebKit()
    runs = []
    try:
        print(f"webkit {browser.version}", flush=True)
        for n in range(count):
            button, mode = MODES[n % 2]
            raw = os.path.join(keep, f"play{n:02d}_{mode}.u8")
            load = open("/proc/loadavg").read().split()[0]
            watch, state = playback(browser, server, button, raw)
            runs.append(dict(n=n, mode=mode, raw=raw, load=load, watch=watch, state=state))
            print(f"playback {n} ({mode}) recorded at load {load}", flush=True)
    finally:
        browser.close()
        server.close()

    print()
    print("| # | mode | load | silences > 5 ms (1st / 2nd recording) | kicks (1st / 2nd) | in both | "
          "longtasks | the page's frames (main thread) | timer gap max | output margin min..max | audio clock behind |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    faults = []
    for r in runs:
        g1, f1 = judge(r["raw"])
        g2, f2 = judge(test_sound.second_recording(r["raw"]))
        both = bool((g1 or f1) and (g2 or f2))
        w = r["watch"] or {}
        tasks = w.get("tasks") or []
        longtask = ("n/a" if w.get("longtask") is not True else
                    f"{len(tasks)} (max {max(tasks)} ms)" if tasks else "0")
        margin = (f"{w['marginMin']:.0f}..{w['marginMax']:.0f} ms" if w.get("marginMin") not in (None, float("inf"))
                  and isinstance(w.get("marginMin"), (int, float)) else "n/a")
        jumps = " ".join(f"{at}s:+{ms}ms" for at, ms in (w.get("lagJumps") or [])[:4])
        frames = (f"{w.get('frames', 0)} frames, mean {w.get('frameMs', 0) / max(1, w.get('frames', 0)):.0f} ms, "
                  f"max {w.get('frameMsMax', 0):.0f} ms, {w.get('frames50', 0)} over 50 ms")
        print(f"| {r['n']} | {r['mode']} | {r['load']} | {cell_gaps(g1)} / {cell_gaps(g2)} | "
              f"{'ok' if not f1 else 'off'} / {'ok' if not f2 else 'off'} | {'yes' if both else '-'} | "
              f"{longtask} | {frames} | {w.get('timerGapMax', 0):.0f} ms | {margin} | "
              f"{w.get('lagMax', 0):.0f} ms {jumps} |")
        if both:
            lengths = [ms for _, ms in (g1 if g1 else g2)]
            faults.append((r["mode"], lengths, f1 and f2))
    print()
    for mode in ("fullscreen", "window"):
        n = sum(1 for r in runs if r["mode"] == mode)
        hit = [f for f in faults if f[0] == mode]
        lengths = [ms for f in hit for ms in f[1]]
        print(f"{mode}: {len(hit)} of {n} playbacks with a fault in both recordings; silences "
              f"{', '.join(f'{ms:.0f}' for ms in lengths) or 'none'} ms; kicks off in both: {sum(1 for f in hit if f[2])}")
    w0 = runs[0]["watch"] if runs else {}
    print("threads of WebKit and the sound server as the first playback ended (pid tid class rtprio %cpu name; "
          "real-time ones and busy others):")
    for t in w0.get("threads", []):
        print("  ", " ".join(t))
    print(f"longtask entries supported: {w0.get('longtask')}; baseLatency {w0.get('base')} s, "
          f"outputLatency {w0.get('out')} s; timer gap max median "
          f"{statistics.median([r['watch'].get('timerGapMax', 0) for r in runs]):.0f} ms")


if __name__ == "__main__":
    main()
