#!/usr/bin/env python3
"""How the page times its frames, in headless Chromium (and the second part in Firefox ESR too,
which offers no timer query: its frames are timed by fences alone):
1. the refresh budget: with late animation frames among the idle ones the page samples (the test
   keeps the page's main thread busy now and then), the budget the adaptive picture gets is
   still headless Chromium's 60 Hz refresh interval, not a late frame's;
2. no synchronous call in a live adaptive run: counted by the test hooks on every WebGL 2
   context (readPixels, finish, getBufferSubData, clientWaitSync with a timeout, getError, the
   status queries) while the picture's size follows the machine, and while the page is hidden;
3. a hidden spell: an adaptive run in a 960 x 720 box, with a budget every frame of this
   machine at the box keeps (so the size stays there) but no hidden frame does (they come a
   second apart, which would take the size down to the floor), is hidden for some seconds behind
   a second tab and shown again: the picture's width stays the box's throughout and in the
   frames after, before the controller could have climbed back (15 frames at a size before a
   step up).
Usage: test_frame_cost.py NATIVE_BUILD"""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import retries  # noqa: E402
import web_lib  # noqa: E402
from web_lib import fail  # noqa: E402

DISPLAY_MS = 1000 / 60   # headless Chromium's display
BUDGET_SLACK_MS = 1.0
LATE_EVERY = 4           # every fourth idle frame is held this long on the main thread
LATE_MS = 40
LIVE_BOX_WIDTH = 1280
LIVE_S = 6               # of a run whose size follows the machine
# SwiftShader on two busy cores drew 960 x 720 frames in up to 300 ms; a hidden frame comes
# 1,000 ms after the one before, over this budget's 810 ms limit.
HIDDEN_BOX_WIDTH = 960
GENEROUS_BUDGET_MS = 750
SETTLED_FRAMES = 20
SETTLE_S = 60
# QUIRK: the run's first frames pay for compiling the shaders (up to a second each on
# SwiftShader) and send the picture to its floor; on a machine loaded past a frame in 300 ms
# at 640 x 480 it does not climb back to the box within the wait. The run is made again on a
# fresh page within this budget, each retry reported.
SETTLE_RETRIES = 1
HIDDEN_S = 4.5
FRAMES_AFTER = 10        # frames compared after the spell: fewer than a step up needs
SLOW_FRAMES = """
const [every, ms] = arguments;
let n = 0;
const late = () => {
  if (++n % every === 0) { const s = performance.now(); while (performance.now() - s < ms); }
  if (!window.stopLateFrames) requestAnimationFrame(late);
};
requestAnimationFrame(late);
"""


def refresh_budget(browser, server):
    browser.open(server.url("?hooks"))
    browser.wait_for("window.demoSyncCalls !== undefined", "the test hooks did not load")
    browser.js(SLOW_FRAMES, LATE_EVERY, LATE_MS)
    time.sleep(2.5)
    # Read while the late frames go on: the page keeps only its last idle intervals.
    samples = browser.js("return window.demoPage.refreshSamples;")
    budget = browser.js("return window.demoPage.hooks.refreshMs();")
    browser.js("window.stopLateFrames = true;")
    late = [s for s in samples if s > 1.5 * DISPLAY_MS]
    print(f"refresh budget {budget:.2f} ms from {len(samples)} idle intervals, {len(late)} of them late "
          f"(longest {max(samples):.1f} ms)")
    if not late:
        fail("no late idle frame among the samples: the budget's choice was not put to the test")
    if abs(budget - DISPLAY_MS) > BUDGET_SLACK_MS:
        fail(f"the refresh budget is {budget:.2f} ms, the display's interval {DISPLAY_MS:.2f} ms")


def start_adaptive(browser, server, box_width, budget_ms=None):
    browser.open(server.url("?hooks"))
    browser.wait_for("window.demoSyncCalls !== undefined", "the test hooks did not load")
    if budget_ms:
        browser.js(f"window.demoPage.hooks.refreshMs = () => {budget_ms};")
    browser.js("window.demoPage.sharpOverride = { width: arguments[0], sharpness: window.demoPage.SHARPNESS.adaptive };"
               "window.demoPage.startRun(false);", box_width)
    browser.wait_for("window.demoPage.frames > 30", "no frames in the adaptive run", timeout=60)
    if browser.js("return window.demoPage.boxWidth;") != box_width:
        fail(f"the run's box is not {box_width} wide")
    browser.js("window.demoSyncCalls(true);")  # start-up's own checks are not the frame path's


def sync_calls(browser, what):
    frames = browser.js("return window.demoFrameLog();")
    widths = sorted({f[2] for f in frames})
    calls = browser.js("return window.demoSyncCalls(true);")
    print(f"{browser.name}, {what}: {len(frames)} frames, widths {widths}, synchronous calls {calls or 'none'}")
    if calls:
        fail(f"{what}: synchronous calls in the frame path: {calls}")
    # The count itself: a read made through the hooks is seen.
    browser.js("window.demoCanvasPixels();")
    if browser.js("return window.demoSyncCalls(true).readPixels || 0;") < 1:
        fail("the hooks did not count a readPixels")


def live_run(browser, server):
    start_adaptive(browser, server, LIVE_BOX_WIDTH)
    time.sleep(LIVE_S)
    sync_calls(browser, "live adaptive run")


def settled_run(browser, server):
    """An adaptive run whose last SETTLED_FRAMES frames were drawn at the box's width."""
    settled = f"window.demoFrameLog().slice(-{SETTLED_FRAMES}).every(f => f[2] === {HIDDEN_BOX_WIDTH})"
    attempt = 1
    while True:
        start_adaptive(browser, server, HIDDEN_BOX_WIDTH, GENEROUS_BUDGET_MS)
        deadline = time.time() + SETTLE_S
        while time.time() < deadline:
            if browser.js(f"return {settled};"):
                return
            time.sleep(0.2)
        frames = browser.js("return window.demoFrameLog();")
        figure = (f"{len(frames)} frames in {SETTLE_S} s, the last widths {[f[2] for f in frames[-SETTLED_FRAMES:]]}")
        if not retries.retry_or_fail("settle", attempt, SETTLE_RETRIES, "not-at-the-box", figure):
            fail(f"the picture did not settle at the box's width {HIDDEN_BOX_WIDTH}: {figure}")
        attempt += 1


def hidden_spell(browser, server):
    settled_run(browser, server)
    browser.js("window.visibility = []; document.addEventListener('visibilitychange', () => "
               "window.visibility.push([performance.now(), document.visibilityState]));")
    time.sleep(1)
    first = browser.driver.current_window_handle
    browser.driver.switch_to.new_window("tab")
    time.sleep(HIDDEN_S)
    browser.driver.close()
    browser.driver.switch_to.window(first)
    browser.wait_for(f"window.demoFrameLog().filter(f => f[0] > window.visibility.at(-1)[0]).length > {FRAMES_AFTER}",
                     "no frames after the page was shown again")
    spells = browser.js("return window.visibility;")
    if [s for _, s in spells] != ["hidden", "visible"]:
        fail(f"the page was not hidden and shown again once: {spells}")
    hidden_at, shown_at = spells[0][0], spells[1][0]
    frames = browser.js("return window.demoFrameLog();")
    before = [f for f in frames if f[0] < hidden_at]
    during = [f for f in frames if hidden_at <= f[0] < shown_at]
    after = [f for f in frames if f[0] >= shown_at][:FRAMES_AFTER]
    print(f"hidden {(shown_at - hidden_at) / 1000:.1f} s: {len(during)} frames while hidden; widths before "
          f"{sorted({f[2] for f in before[-30:]})}, while hidden {[f[2] for f in during]}, after {[f[2] for f in after]}")
    if len(during) < 2:
        fail("fewer than two frames while hidden: the hidden frames were not put to the test")
    if before[-1][2] != HIDDEN_BOX_WIDTH:
        fail(f"the picture was {before[-1][2]} wide before the spell, not the box's {HIDDEN_BOX_WIDTH}: "
             "the machine missed even a generous budget")
    changed = [f for f in during + after if f[2] != before[-1][2]]
    if changed:
        fail(f"the picture's width moved from {before[-1][2]} during or after the hidden spell: {changed[:3]}")
    sync_calls(browser, "adaptive run with a hidden spell")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = web_lib.Server(web_lib.web_build(sys.argv[1]))
    try:
        with web_lib.Browser() as browser:
            refresh_budget(browser, server)
            live_run(browser, server)
            hidden_spell(browser, server)
            console = browser.page_console()
        with web_lib.engine("firefox", sys.argv[1]) as firefox:
            live_run(firefox, server)
            console += firefox.page_console()
    finally:
        server.close()
    if console:
        fail(f"the page's console: {console}")
    print("frame timing ok")


if __name__ == "__main__":
    main()
