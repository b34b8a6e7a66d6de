#!/usr/bin/env python3
"""A WebGL context the browser loses and gives back a second later (WEBGL_lose_context), in
Chromium and Firefox:
1. live: "play" clicked, the context lost 10 s into the run and given back 1 s later. While it
   is lost no frame is drawn and the AudioContext's clock runs on at the wall clock's pace (the
   run neither ended nor paused: an ended run suspends it); once it is back the frames go on,
   and the run ends by itself ("ended", no message) 82 s after it began, as one never lost does;
2. pictures: through the seek hook, frames STEP ms apart, the context lost and given back
   after the frame at 7,640 ms and again after 23,500 ms; the frames 500 ms later (three words
   of a caption on their noise-textured strokes over the backdrop's disc-textured dots; the
   second zoom with its trails built up again from black) match the native renderer's, which
   never lost anything, as the picture tests ask (test_pictures.check_frames: 99 % of the
   pixels within 8 levels, the words one shade and in place). By then the trails the page lost
   would weigh 0.75^25, under 0.1 %.
The page's console must hold nothing but the loss itself.
Usage: test_context_lost.py NATIVE_BUILD [ENGINE ...]"""
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import test_pictures  # noqa: E402
import web_lib  # noqa: E402
from web_lib import fail  # noqa: E402

ENGINES = ["chromium", "firefox"]
RUN_S = 82            # the demo's length
LOSE_AFTER_S = 10     # into the live run
LOST_FOR_S = 1.0      # until the context is given back
END_SLACK_S = 6       # start-up before the clock, and a loaded machine's late frames
AUDIO_PACE = 0.5     # of the wall clock, at least, the AudioContext's clock moves while lost: a loaded
                      # machine's output falls behind, a suspended or closed one does not move at all
DRAWN_AFTER = 20      # frames drawn after the context is back
STEP = 20             # ms of scene time between the seek hook's frames
# (lost and given back after the frame at, compared at): 25 frames later, multiples of STEP.
PICTURES = [(7640, 8140), (23500, 24000)]

# How the engines report the loss on the console (Chromium: CONTEXT_LOST_WEBGL; Firefox: "WebGL
# context was lost.").
LOSS_LINES = ("context_lost", "context lost", "context was lost")
LOSE = """window.loseContext = document.getElementById('canvas').getContext('webgl2')
    .getExtension('WEBGL_lose_context');
window.loseContext.loseContext();"""
GIVE_BACK = "window.loseContext.restoreContext();"
STATE = """return { playing: window.demoPage.playing, lost: window.demoPage.lost > 0,
    frames: window.demoPage.frames, title: document.title,
    message: document.getElementById('message').textContent,
    audio: window.demoPage.context ? window.demoPage.context.state : 'none',
    clock: window.demoPage.context ? window.demoPage.context.currentTime : 0, wall: performance.now() / 1000 };"""


def live(browser, server):
    browser.open(server.url("?hooks"))
    browser.wait_title(["Swirlcoil"], 20)
    time.sleep(0.5)  # the page's fetches settle, as a person looks before clicking
    browser.click("play")
    clicked = time.time()
    browser.wait_for("window.demoPage.frames > 0 && window.demoPage.context.state === 'running'",
                     "the run did not start with its sound", timeout=20)
    time.sleep(max(0.0, clicked + LOSE_AFTER_S - time.time()))
    browser.js(LOSE)
    browser.wait_for("window.demoPage.lost > 0", "the page did not see the context lost", timeout=5)
    at_loss = browser.js(STATE)
    time.sleep(LOST_FOR_S)
    before_back = browser.js(STATE)
    browser.js(GIVE_BACK)
    browser.wait_for(f"!window.demoPage.lost && window.demoPage.frames > {before_back['frames'] + DRAWN_AFTER}",
                     "no frames after the context was given back", timeout=10)
    print(f"{browser.name}: at the loss {at_loss}; {LOST_FOR_S} s later {before_back}; back: {browser.js(STATE)}")
    if not before_back["playing"] or before_back["title"] == "ended":
        fail(f"{browser.name}: the run ended while the context was lost: {before_back}")
    if before_back["frames"] != at_loss["frames"]:
        fail(f"{browser.name}: {before_back['frames'] - at_loss['frames']} frames drawn while the context was lost")
    wall = before_back["wall"] - at_loss["wall"]
    clock = before_back["clock"] - at_loss["clock"]
    if before_back["audio"] != "running" or clock < AUDIO_PACE * wall:
        fail(f"{browser.name}: the sound's clock moved {clock:.3f} s in {wall:.3f} s of a lost context "
             f"({before_back['audio']})")
    browser.wait_title(["ended"], clicked + RUN_S + END_SLACK_S + 5 - time.time())
    ended = time.time() - clicked
    state = browser.js(STATE)
    print(f"{browser.name}: ended {ended:.1f} s after the click: {state}")
    if state["message"]:
        fail(f"{browser.name}: the run ended with {state['message']!r}, not by itself")
    if not RUN_S <= ended <= RUN_S + END_SLACK_S:
        fail(f"{browser.name}: the run ended {ended:.1f} s after the click, not at its {RUN_S} s")


def pictures(browser, server):
    """The page's frames at the compared times, each after a loss given back."""
    pages = {}
    browser.open(server.url(f"?seek={PICTURES[0][0]}&step={STEP}"))
    for n, (lose_at, at) in enumerate(PICTURES):
        if n > 0:
            browser.js("document.title = ''; window.demoSeek(arguments[0]);", lose_at)
        browser.wait_title(["ready"], 60 + lose_at / STEP * 0.5)
        browser.js(LOSE)
        browser.wait_for("window.demoPage.lost > 0", "the page did not see the context lost", timeout=5)
        time.sleep(LOST_FOR_S)
        browser.js(GIVE_BACK)
        browser.wait_for("!window.demoPage.lost", "the page did not see the context given back", timeout=5)
        browser.js("document.title = ''; window.demoSeek(arguments[0]);", at)
        browser.wait_title(["ready"], 60)
        pages[at] = web_lib.page_pixels(browser)
    return pages


def engine_pass(name, native_build, server, results):
    """One engine's pictures and live run, its findings into results[name]."""
    try:
        with web_lib.engine(name, native_build) as browser:
            pages = pictures(browser, server)
            live(browser, server)
            results[name] = (pages, browser.page_console())
    except SystemExit:  # fail() has said why
        results[name] = None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    native_build = sys.argv[1]
    engines = sys.argv[2:] or ENGINES
    native = test_pictures.start_native(native_build, STEP, [at for _, at in PICTURES], web_lib.artifacts())
    server = web_lib.Server(web_lib.web_build(native_build))
    results = {}
    # Side by side: each live run takes the demo's 82 s, and the test's whole time is bounded.
    passes = [threading.Thread(target=engine_pass, args=(name, native_build, server, results)) for name in engines]
    try:
        for p in passes:
            p.start()
        for p in passes:
            p.join()
    finally:
        server.close()
    failures = []
    for name in engines:
        if results.get(name) is None:
            failures.append(f"{name}: failed (above)")
            continue
        pages, console = results[name]
        failures += test_pictures.check_frames(pages, *native, prefix=f"{name}: ")
        # The loss itself is all the page may have caused.
        failures += [f"{name}: the page's console: {line}" for line in console
                     if not any(words in line.lower() for words in LOSS_LINES)]
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("lost contexts given back ok")


if __name__ == "__main__":
    main()
