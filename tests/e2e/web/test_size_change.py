#!/usr/bin/env python3
"""Changes of the picture's size in the page, as the adaptive sharp picture makes them, in
Firefox ESR (the fastest of the three engines here): the seek hook's frames 20 ms apart with the
picture fixed at 1280 x 960 and, on a fresh page, the same frames with the size forced to other
baked widths (window.demoForceWidth) at moments with trails, a gap the fade alone darkens, and
a caption. Each change is drawn after 400 ms of frames at the size before it. From each change
on, no frame is black (its mean level at least 80 % of the fixed run's) and each frame matches
the fixed run's once both are box-filtered to 640 x 480 (correlation at least 0.97), as the
desktop's size change test asks of the headless renderer; and the canvas's drawing buffer is the
size of the picture drawn.
Usage: test_size_change.py NATIVE_BUILD [ENGINE]"""
import base64
import math
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import web_lib  # noqa: E402
from web_lib import fail  # noqa: E402

FIXED_WIDTH = 1280
STEP = 20          # ms of scene time between frames
RUN_UP_MS = 400    # frames drawn before each change, at the size before it
AFTER_MS = 200     # frames compared from each change on
# (the first frame at the new size, its width): down and up in the second zoom's trails, to the
# classic size in the cube swarm's gap and back, down in the last caption.
CHANGES = [(23400, 960), (24200, 1280), (52400, 640), (53000, 1280), (61000, 960), (68200, 640)]
MIN_CORRELATION = 0.97
MIN_LEVEL_SHARE = 0.8
FILTERED = (640, 480)

# The canvas (rows bottom-up) averaged into 640 x 480 RGB, base64: the comparison's box filter,
# done in the page so that a sixth of the bytes cross the driver. The canvas is as large as the
# picture drawn (1280, 960 or 640 wide): each output pixel is the mean of the canvas's area it
# covers, fractions of pixels weighted, which for 1280 is the plain 2 x 2 mean.
FILTERED_PIXELS = """
const { width: w, height: h, pixels: rgba } = window.demoCanvasPixels();
const spans = (n, out) => {  // for each output index: [[source index, weight], ...]
  const f = n / out, list = [];
  for (let o = 0; o < out; o++) {
    const a = o * f, b = a + f, parts = [];
    for (let i = Math.floor(a); i < Math.ceil(b - 1e-9); i++) parts.push([i, (Math.min(b, i + 1) - Math.max(a, i)) / f]);
    list.push(parts);
  }
  return list;
};
const xs = spans(w, 640), ys = spans(h, 480);
const out = new Uint8Array(640 * 480 * 3);
for (let y = 0; y < 480; y++)
  for (let x = 0; x < 640; x++)
    for (let c = 0; c < 3; c++) {
      let sum = 0;
      for (const [sy, wy] of ys[y])
        for (const [sx, wx] of xs[x]) sum += wy * wx * rgba[(sy * w + sx) * 4 + c];
      out[(y * 640 + x) * 3 + c] = Math.round(sum);
    }
let text = '';
for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
return btoa(text);
"""


def seek(browser, to, timeout=120):
    browser.js("document.title = ''; window.demoSeek(arguments[0]);", to)
    browser.wait_title(["ready"], timeout)


def run(browser, server, change):
    """The frames from each change on, filtered (one size throughout unless `change`)."""
    browser.open(server.url(f"?seek=0&step={STEP}&sharp={FIXED_WIDTH}"))
    browser.wait_title(["ready"], 60)
    if browser.js("return document.getElementById('canvas').width;") != FIXED_WIDTH:
        fail(f"the page's sharp canvas is not {FIXED_WIDTH} wide")
    frames = {}
    for t, width in CHANGES:
        browser.js("window.demoSeekJump(arguments[0]);", t - RUN_UP_MS)
        seek(browser, t - STEP)
        if change and not browser.js("return window.demoForceWidth(arguments[0]);", width):
            fail(f"the page refused to draw {width} pixels wide")
        for at in range(t, t + AFTER_MS + 1, STEP):
            seek(browser, at)
            drawn = browser.js("return window.demoFrameLog().pop()[2];")
            if drawn != (width if change else FIXED_WIDTH):
                fail(f"t={at}: the frame was drawn {drawn} pixels wide")
            canvas = browser.js("const c = document.getElementById('canvas'); return [c.width, c.height];")
            if canvas != [drawn, drawn * 3 // 4]:
                fail(f"t={at}: a picture {drawn} pixels wide in a canvas of {canvas}")
            frames[at] = base64.b64decode(browser.js(FILTERED_PIXELS))
    return frames


def mean_level(f):
    return sum(f) / len(f)


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else 0.0


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    native_build = sys.argv[1]
    server = web_lib.Server(web_lib.web_build(native_build))
    browser = web_lib.engine(sys.argv[2] if len(sys.argv) == 3 else "firefox", native_build)
    start = time.time()
    try:
        fixed = run(browser, server, False)
        changed = run(browser, server, True)
        console = browser.page_console()
    finally:
        browser.close()
        server.close()
    print(f"{browser.name}: both runs in {time.time() - start:.0f} s")
    folder = web_lib.artifacts()
    failures = []
    for t, width in CHANGES:
        lowest = 1.0
        for at in range(t, t + AFTER_MS + 1, STEP):
            level = mean_level(fixed[at])
            if level <= 2.0:
                failures.append(f"t={at}: the fixed run's frame is itself black (mean level {level:.2f})")
            r = correlation(fixed[at], changed[at])
            lowest = min(lowest, r)
            if mean_level(changed[at]) < MIN_LEVEL_SHARE * level:
                failures.append(f"t={at} after the change to {width} wide: mean level {mean_level(changed[at]):.2f}, "
                                f"the fixed run's {level:.2f}")
            if r < MIN_CORRELATION:
                failures.append(f"t={at} after the change to {width} wide: correlation {r:.4f} with the fixed run")
            if at == t:
                for tag, frame in (("fixed", fixed[at]), ("changed", changed[at])):
                    rgba = bytes(b for i in range(0, len(frame), 3) for b in (*frame[i:i + 3], 255))
                    web_lib.write_ppm(os.path.join(folder, f"web_size_change_{t}_{tag}.ppm"), rgba, FILTERED[0])
        print(f"t={t}: to {width} wide; lowest correlation over the next {AFTER_MS} ms {lowest:.4f}")
    failures += [f"the page's console: {line}" for line in console]
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("web size changes ok")


if __name__ == "__main__":
    main()
