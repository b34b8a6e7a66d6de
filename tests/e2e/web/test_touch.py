#!/usr/bin/env python3
"""The page on a phone: headless Chromium made one (390 x 844 and 844 x 390 CSS px, 3 device
pixels each, a touch screen as its only pointer, no sound before the user's gesture), every
tap a real touch as a finger makes it (the browser's own touch input, not a script's click):
1. the start screen says "tap to play" and warns of flashing lights, and every control a finger
   may tap is at least 44 x 44 CSS px as the browser lays it out; a tap on the "sharp" label
   beside its box ticks the box;
2. a tap on "play" starts the demo and its sound; a tap on the picture brings up the control
   bar, its controls as large; its "sharp" ticks and unticks the start screen's box; its
   fullscreen button enters fullscreen and leaves it, each
   button saying what it will do; the bar goes by itself after a few seconds; its "end" ends
   the run as Escape does (the audio suspended, the picture hidden, "play again"), upright in
   the window and on its side in fullscreen, where Escape never reaches the page; on its side
   the browser has only WebKit's prefixed Fullscreen API (the ?nofullscreen=standard hook), as
   older Safari; one fullscreen control at a time shows on the screen: "play fullscreen" on
   the start screen, the bar's (none before the bar is up) while playing, in the window and in
   fullscreen, the corner button once the run has ended; with a mouse (no touch emulation) the
   start screen shows both "play fullscreen" and the corner button;
3. with the Fullscreen API taken away (the ?nofullscreen hook), no fullscreen control shows,
   in the start screen or the bar, and "play" plays.
Screenshots: web_touch_<portrait|landscape>_start.png and web_touch_<...>_controls.png.
Chromium only: WebKitGTK's WebDriver (2.50) takes touch actions but delivers them as mouse
input (pointerType "mouse", no touch events) and can emulate neither a phone's screen nor a
coarse pointer (seen: matchMedia('(pointer: coarse)') false, navigator.maxTouchPoints 0).
Usage: test_touch.py NATIVE_BUILD"""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import web_lib  # noqa: E402
from web_lib import fail  # noqa: E402

PHONES = [("portrait", 390, 844), ("landscape", 844, 390)]
MOUSE_WINDOW = (1280, 720)  # CSS px: a laptop's window, no touch emulation
# Per phone: the test hook's query, and whether the run is ended from fullscreen.
RUNS = {"portrait": ("", False), "landscape": ("?nofullscreen=standard", True)}
SCALE = 3
FINGER_PX = 44  # the smallest touch target the platforms' guidelines allow, in CSS px
BAR_GONE_WITHIN_S = 10  # the bar stays a few seconds after the last tap; well before this
START_CONTROLS = ["play", "play-fullscreen", "sharp-choice"]
FULLSCREEN_CONTROLS = ["play-fullscreen", "fullscreen", "controls-fullscreen"]
BAR_CONTROLS = ["end", "controls-fullscreen", "controls-sharp"]
SHOWN = """const e = document.getElementById(arguments[0]);
  return !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';"""
RECT = "const r = document.getElementById(arguments[0]).getBoundingClientRect(); return [r.x, r.y, r.width, r.height];"
IN_FULLSCREEN = "!!(document.fullscreenElement || document.webkitFullscreenElement)"
STATE = f"""return {{ playing: window.demoPage.playing, frames: window.demoPage.frames, title: document.title,
    fullscreen: {IN_FULLSCREEN},
    audio: window.demoPage.context ? window.demoPage.context.state : 'none',
    corner: document.getElementById('fullscreen').textContent,
    bar: document.getElementById('controls-fullscreen').textContent }};"""


def phone(browser, width, height):
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": SCALE, "mobile": True,
        "screenWidth": width, "screenHeight": height,
        "screenOrientation": {"type": "portraitPrimary" if height > width else "landscapePrimary",
                              "angle": 0 if height > width else 90}})
    browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})


def tap_at(browser, x, y):
    """One finger down and up at (x, y) CSS px, as the browser's own touch input."""
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def tap(browser, element_id):
    if not browser.js(SHOWN, element_id):
        fail(f"#{element_id} is not on the screen to be tapped")
    x, y, w, h = browser.js(RECT, element_id)
    tap_at(browser, x + w / 2, y + h / 2)


def check_sizes(browser, ids, where):
    sizes = {i: [round(v, 1) for v in browser.js(RECT, i)[2:]] for i in ids if browser.js(SHOWN, i)}
    print(f"{where}: controls (CSS px, width x height): {sizes}")
    small = {i: s for i, s in sizes.items() if min(s) < FINGER_PX}
    if small:
        fail(f"{where}: controls smaller than {FINGER_PX} x {FINGER_PX} CSS px: {small}")
    missing = [i for i in ids if i not in sizes]
    if missing:
        fail(f"{where}: controls not shown: {missing}")


def check_fullscreen_controls(browser, wanted, where):
    """The fullscreen controls the browser lays out on the screen are exactly `wanted`."""
    shown = [i for i in FULLSCREEN_CONTROLS if browser.js(SHOWN, i)]
    print(f"{where}: fullscreen controls shown: {shown}")
    if shown != wanted:
        fail(f"{where}: the fullscreen controls shown are {shown}, not {wanted}")


def show_bar(browser, width, height):
    """A tap on the picture, away from the bar, when the bar is not up already."""
    if browser.js(SHOWN, "controls"):
        return
    tap_at(browser, width / 2, height / 3)
    browser.wait_for("!document.getElementById('controls').hidden", "a tap on the playing picture showed no controls", 3)


def tap_bar(browser, element_id, width, height):
    """A tap on one of the bar's controls, the bar brought up first should it have gone by itself
    meanwhile (the test's own steps, a screenshot say, can take longer than it stays)."""
    show_bar(browser, width, height)
    tap(browser, element_id)


def start_screen(browser, server, name, width, height, query=""):
    phone(browser, width, height)
    browser.open(server.url(query))
    browser.wait_title(["Swirlcoil"], 20)
    found = browser.js("""return { coarse: matchMedia('(pointer: coarse)').matches,
        message: document.getElementById('message').textContent,
        warning: document.getElementById('overlay').innerText,
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight] };""")
    print(f"{name}: start screen: {found}")
    if not found["coarse"]:
        fail("the emulated phone's pointer is not coarse: the emulation did not take")
    if found["message"] != "tap to play":
        fail(f"{name}: the start screen says {found['message']!r} on a touch screen")
    if "flashing lights" not in found["warning"].lower():
        fail(f"{name}: no flashing-lights warning on the start screen: {found['warning']!r}")
    if found["scroll"][0] > width or found["scroll"][1] > height:
        fail(f"{name}: the start screen does not fit the {width} x {height} screen: {found['scroll']}")
    check_sizes(browser, START_CONTROLS, f"{name} start screen")
    check_fullscreen_controls(browser, ["play-fullscreen"], f"{name} start screen")
    # The label is the box's target: a tap on its far end, off the small box, ticks it.
    x, y, w, h = browser.js(RECT, "sharp-choice")
    for wanted in (True, False):
        tap_at(browser, x + w - 4, y + h / 2)
        browser.wait_for(f"document.getElementById('sharp').checked === {str(wanted).lower()}",
                         f"a tap on the \"sharp\" label did not {'tick' if wanted else 'untick'} the box", 3)
    browser.screenshot(f"web_touch_{name}_start.png")


def play_and_end(browser, server, name, width, height):
    query, end_in_fullscreen = RUNS[name]
    start_screen(browser, server, name, width, height, query)
    if query:  # the hook has run once the standard names are gone
        browser.wait_for("!document.documentElement.requestFullscreen", f"{query} took nothing away", 10)
        if not browser.js("return typeof document.documentElement.webkitRequestFullscreen === 'function';"):
            fail(f"{query}: this Chromium has no prefixed Fullscreen API to play with")
    tap(browser, "play")
    browser.wait_for("window.demoPage.frames > 0", "a tap on \"play\" did not start the demo", 30)
    browser.wait_for("window.demoPage.context.state === 'running'", "a tap on \"play\" did not start the sound", 3)
    time.sleep(1)
    state = browser.js(STATE)
    if browser.js(SHOWN, "controls"):
        fail(f"{name}: the control bar shows before any tap on the picture")
    check_fullscreen_controls(browser, [], f"{name} playing, the bar down")
    show_bar(browser, width, height)
    check_sizes(browser, BAR_CONTROLS, f"{name} control bar")
    check_fullscreen_controls(browser, ["controls-fullscreen"], f"{name} control bar")
    browser.screenshot(f"web_touch_{name}_controls.png")
    if state["corner"] != "enter fullscreen" or state["bar"] != "enter fullscreen":
        fail(f"{name}: in the window the fullscreen buttons say {state['corner']!r} and {state['bar']!r}")
    # The bar's "sharp" is the start screen's box, ticked and unticked.
    for wanted in ("true", "false"):
        tap_bar(browser, "controls-sharp", width, height)
        browser.wait_for(f"document.getElementById('sharp').checked === {wanted} && "
                         f"document.getElementById('controls-sharp').getAttribute('aria-pressed') === '{wanted}'",
                         f"the bar's \"sharp\" did not set the choice to {wanted}", 3)

    tap_bar(browser, "controls-fullscreen", width, height)
    browser.wait_for(IN_FULLSCREEN, "the bar's fullscreen button did not enter fullscreen", 5)
    time.sleep(0.5)
    state = browser.js(STATE)
    print(f"{name}: fullscreen entered from the bar: {state}")
    if state["corner"] != "leave fullscreen" or state["bar"] != "leave fullscreen":
        fail(f"{name}: in fullscreen the fullscreen buttons say {state['corner']!r} and {state['bar']!r}")
    show_bar(browser, width, height)
    check_fullscreen_controls(browser, ["controls-fullscreen"], f"{name} control bar in fullscreen")
    if not end_in_fullscreen:
        tap_bar(browser, "controls-fullscreen", width, height)
        browser.wait_for("!" + IN_FULLSCREEN, "the bar's fullscreen button did not leave fullscreen", 5)
        time.sleep(0.5)
        state = browser.js(STATE)
        print(f"{name}: fullscreen left from the bar: {state}")
        if not state["playing"] or state["audio"] != "running" or state["bar"] != "enter fullscreen":
            fail(f"{name}: leaving fullscreen from the bar ended the demo or its sound, or mislabelled it: {state}")

    began = time.time()
    browser.wait_for("document.getElementById('controls').hidden", "the control bar stays up", BAR_GONE_WITHIN_S)
    print(f"{name}: the bar went by itself {time.time() - began:.1f} s after the last tap")
    tap_bar(browser, "end", width, height)
    browser.wait_title(["ended"], 10)
    time.sleep(0.3)  # the context's suspension settles
    found = browser.js("""return { audio: window.demoPage.context.state, playing: window.demoPage.playing,
        again: !document.getElementById('overlay').hidden && !document.getElementById('play-again').hidden,
        black: getComputedStyle(document.getElementById('canvas')).visibility === 'hidden',
        fullscreen: """ + IN_FULLSCREEN + " };")
    print(f"{name}: after \"end\" {'in fullscreen' if end_in_fullscreen else 'in the window'}: {found}")
    if found["audio"] == "running" or found["playing"] or not found["again"] or not found["black"]:
        fail(f"{name}: \"end\" did not end the run as Escape does: {found}")
    check_sizes(browser, ["play-again", "fullscreen"], f"{name} end")
    check_fullscreen_controls(browser, ["fullscreen"], f"{name} end")
    if found["fullscreen"]:
        browser.js("(document.exitFullscreen || document.webkitExitFullscreen).call(document);")


def no_fullscreen(browser, server):
    name, width, height = PHONES[0]
    phone(browser, width, height)
    browser.open(server.url("?nofullscreen"))
    browser.wait_for("document.getElementById('play-fullscreen').hidden", "the hook did not take fullscreen away", 10)
    ids = ["fullscreen", "play-fullscreen", "controls-fullscreen"]
    tap(browser, "play")
    browser.wait_for("window.demoPage.frames > 0", "\"play\" did not start the demo without fullscreen", 30)
    show_bar(browser, width, height)
    shown = [i for i in ids if browser.js(SHOWN, i)]
    print(f"without the Fullscreen API: fullscreen controls shown: {shown}; {browser.js(STATE)}")
    if shown:
        fail(f"without the Fullscreen API the page still offers {shown}")
    check_sizes(browser, ["end", "controls-sharp"], "control bar without fullscreen")
    tap_bar(browser, "end", width, height)
    browser.wait_title(["ended"], 10)


def mouse_start_screen(browser, server):
    """Before any touch emulation: the page as a mouse sees it keeps both fullscreen controls."""
    width, height = MOUSE_WINDOW
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    browser.open(server.url())
    browser.wait_title(["Swirlcoil"], 20)
    if browser.js("return matchMedia('(pointer: coarse)').matches;"):
        fail("the browser's pointer is coarse before any touch emulation")
    check_fullscreen_controls(browser, ["play-fullscreen", "fullscreen"], "mouse start screen")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = web_lib.Server(web_lib.web_build(sys.argv[1]))
    try:
        with web_lib.Browser(autoplay=False) as browser:
            print(f"chromium {browser.version}")
            mouse_start_screen(browser, server)
            for name, width, height in PHONES:
                play_and_end(browser, server, name, width, height)
            no_fullscreen(browser, server)
    finally:
        server.close()
    print("web touch ok")


if __name__ == "__main__":
    main()
