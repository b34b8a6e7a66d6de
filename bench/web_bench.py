#!/usr/bin/env python3
"""Browser figures, in one run: the page's size, the time from the click on "play" to the first
frame, the page's floor (frames that only clear the demo's target and copy it to the canvas),
frames per second of each scene in headless Chromium (SwiftShader WebGL 2) against that floor
and against the native headless renderer (Mesa llvmpipe) on the same machine, the same frames
10 ms of script apart, and the live page's frame times per scene (p99, median and the share of
frames presented late), classic against the adaptive sharp picture in a box SHARP_BOX pixels
wide, with the sizes the adaptive picture took. Prints figures; never fails on a time.
Usage: PYTHONPATH=tests/e2e/lib web_bench.py NATIVE_BUILD WEB_BUILD [SHARP_BOX]"""
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import web_lib  # noqa: E402  (the browser tests' helpers; the bench command puts them on PYTHONPATH)

PAGE_FILES = ["index.html", "page.js", "icon.png", "demo.js", "demo.wasm", "sound.wasm", "sound_engine.js"]
STEP = 10          # ms of scene time between frames
CLICK_RUNS = 3
SHARP_BOX = 1280   # device pixels: the adaptive sharp run's box (its canvas, a baked width)
SMOOTH_MARGIN_MS = 2.0  # adaptive sharp as smooth as classic: p99 at most classic's + this
LIVE_RUN_S = 300   # the longest a live run may take to end
FLOOR_FRAMES = 300  # frames of each floor measure, some 3 s on SwiftShader
LATE_INTERVALS = 1.5  # a frame is late when it comes this many refresh intervals after the one before


def scene_windows(native_build):
    """The timed scene windows (runtime/timeline.h) as web_reference gives them: (name, from, to)."""
    lines = subprocess.run([os.path.join(native_build, "tests", "web_reference"), "windows"], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    return [(name, int(start), int(end)) for name, start, end in (line.split("\t") for line in lines)]


def sizes(web):
    total = 0
    for name in PAGE_FILES:
        n = os.path.getsize(os.path.join(web, name))
        total += n
        print(f"  {name:16} {n:8,d} bytes")
    core = sum(os.path.getsize(os.path.join(web, n)) for n in ("index.html", "page.js", "demo.js", "demo.wasm"))
    print(f"  index.html + page.js + demo.js + demo.wasm: {core:,d} bytes ({core / 1024:.1f} KiB); "
          f"with the sound engine: {total:,d} bytes ({total / 1024:.1f} KiB)")


def click_to_first_frame(server):
    results = []
    for _ in range(CLICK_RUNS):
        browser = web_lib.Browser()
        try:
            browser.open(server.url("?hooks"))  # the timings are a test hook
            browser.wait_title(["Swirlcoil"], 20)
            browser.driver.find_element(web_lib.By.ID, "play").click()
            deadline = time.time() + 30
            while time.time() < deadline and not browser.js("return window.demoPage.timings.firstFrame > 0;"):
                time.sleep(0.05)
            t = browser.js("return window.demoPage.timings;")
            if t["firstFrame"]:
                results.append(t["firstFrame"] - t["click"])
        finally:
            browser.close()
    if results:
        print(f"  click on \"play\" to the first frame: median {statistics.median(results):.0f} ms "
              f"({', '.join(f'{r:.0f}' for r in results)}; fresh page each, sound opened)")


def floor_rate(browser, parts):
    browser.js("document.title = ''; window.demoFloor(arguments[0], arguments[1]);", FLOOR_FRAMES, parts)
    browser.wait_title(["ready"], 120)
    stats = browser.js("return window.demoFloorStats();")
    return stats["frames"] / (stats["ms"] / 1000)


def browser_scenes(server, scenes):
    """Each scene's frames per second, and the page's floor in frames per second: measured before
    the scenes and after them (clear and copy together), and each part alone."""
    browser = web_lib.Browser()
    try:
        browser.open(server.url(f"?seek=0&step={STEP}"))
        browser.wait_title(["ready"], 60)
        floor = {"before": floor_rate(browser, "both"), "clear": floor_rate(browser, "clear"),
                 "copy": floor_rate(browser, "copy")}
        rates = {}
        for name, start, end in scenes:
            browser.js("window.demoSeekWindow(arguments[0], arguments[1], arguments[2]);"
                       "window.demoSeekJump(arguments[1] + arguments[3]); document.title = '';"
                       "window.demoSeek(arguments[2] - 1);", name, start, end, STEP)
            browser.wait_title(["ready"], 600)
        for w in browser.js("return window.demoSeekStats().windows;"):
            rates[w["name"]] = (w["frames"] / (w["ms"] / 1000), w["frames"])
        floor["after"] = floor_rate(browser, "both")
        return rates, floor
    finally:
        browser.close()


def p99(values):
    ordered = sorted(values)
    return ordered[max(0, -(-len(ordered) * 99 // 100) - 1)]


def live_run(server, query, box):
    """One whole live run of the page (autostart, sound on) in a 640 x 480 window whose box is
    `box` device pixels wide: per scene, the times between presented frames (each under the
    later frame's scene) and the picture widths drawn."""
    browser = web_lib.Browser()
    try:
        browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": web_lib.WIDTH, "height": web_lib.HEIGHT, "deviceScaleFactor": box / web_lib.WIDTH,
            "mobile": False})
        browser.open(server.url(query))
        browser.wait_title(["ended", "failed"], LIVE_RUN_S)
        if browser.title() != "ended":
            print(f"  the run {query} did not end well: {browser.title()}")
        log = browser.js("return window.demoFrameLog();")
        refresh = browser.js("return window.demoPage.hooks.refreshMs();")
    finally:
        browser.close()
    scenes = {}
    for (before, _, _), (now, scene, width) in zip(log, log[1:]):
        if scene:
            times, widths = scenes.setdefault(scene, ([], []))
            times.append(now - before)
            widths.append(width)
    return scenes, refresh


def late_share(times, refresh):
    return sum(t > LATE_INTERVALS * refresh for t in times) / len(times)


def adaptive_against_classic(server, box):
    classic, refresh = live_run(server, "?autostart", box)
    sharp, sharp_refresh = live_run(server, f"?autostart&adaptive={box}", box)
    print(f"Live frame times per scene (ms between presented frames), in a window whose 4:3 box is {box} "
          f"device pixels wide: classic 640 x 480 against the adaptive sharp picture (budget: the "
          f"refresh interval the page measured, {sharp_refresh:.1f} ms; {refresh:.1f} ms in the classic "
          f"run's page); late: presented more than {LATE_INTERVALS:g} refresh intervals after the frame "
          f"before; smooth as classic: p99 at most classic's + {SMOOTH_MARGIN_MS:g} ms:")
    print(f"  {'scene':20} {'classic p99':>11} {'median':>7} {'late':>6} {'sharp p99':>10} {'median':>7} "
          f"{'late':>6} {'widths drawn (frames)':32} smooth")
    for name in dict.fromkeys(list(classic) + list(sharp)):  # in the order the scenes come
        if name not in classic or name not in sharp:
            print(f"  {name:20} not seen in both runs")
            continue
        c_times, s_times = classic[name][0], sharp[name][0]
        widths = sharp[name][1]
        drawn = ", ".join(f"{w} ({widths.count(w)})" for w in sorted(set(widths), reverse=True))
        verdict = "yes" if p99(s_times) <= p99(c_times) + SMOOTH_MARGIN_MS else "no"
        print(f"  {name:20} {p99(c_times):11.1f} {statistics.median(c_times):7.1f} "
              f"{late_share(c_times, refresh):6.1%} {p99(s_times):10.1f} {statistics.median(s_times):7.1f} "
              f"{late_share(s_times, sharp_refresh):6.1%} {drawn:32} {verdict}")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    native_build, web = sys.argv[1], sys.argv[2]
    box = int(sys.argv[3]) if len(sys.argv) == 4 else SHARP_BOX
    print("Page size (build-web/):")
    sizes(web)
    server = web_lib.Server(web)
    try:
        print("Start (headless Chromium):")
        click_to_first_frame(server)
        native = subprocess.run([os.path.join(native_build, "tests", "web_reference"), "bench", str(STEP)],
                                capture_output=True, text=True, check=True).stdout
        native_rates = {}
        for line in native.splitlines():
            if line.startswith("native scene: "):
                name, rest = line[len("native scene: "):].split(": ")
                native_rates[name] = float(rest.split()[0])
        scenes = scene_windows(native_build)
        page_rates, floor = browser_scenes(server, scenes)
        print_rates(scenes, page_rates, native_rates, floor)
        adaptive_against_classic(server, box)
    finally:
        server.close()


def print_rates(scenes, page_rates, native_rates, floor):
    base = (floor["before"] + floor["after"]) / 2
    print(f"The page's floor in Chromium, frames that only clear the {web_lib.WIDTH} x {web_lib.HEIGHT} target "
          f"and copy it to the canvas, timed as the scenes: {base:.1f} frames/s ({1000 / base:.2f} ms a frame; "
          f"{floor['before']:.1f} before the scenes, {floor['after']:.1f} after); the clear alone "
          f"{floor['clear']:.1f} frames/s ({1000 / floor['clear']:.2f} ms), the copy alone {floor['copy']:.1f} "
          f"({1000 / floor['copy']:.2f} ms)")
    print(f"Frames per second per scene, frames {STEP} ms of script apart, each finished before it counts; "
          f"share of the floor, and against the native renderer:")
    print(f"  {'scene':20} {'Chromium':>9} {'floor':>6} {'native':>9} {'ratio':>6}")
    for name, _, _ in scenes:
        page, frames = page_rates.get(name, (0.0, 0))
        nat = native_rates.get(name, 0.0)
        ratio = page / nat if nat else 0.0
        print(f"  {name:20} {page:9.1f} {page / base:6.2f} {nat:9.1f} {ratio:6.2f}   ({frames} frames)")


if __name__ == "__main__":
    main()
