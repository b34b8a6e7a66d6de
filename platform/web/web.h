// The web backend as its files share it and as the page's entries (runtime/web_main.cpp) drive it:
// the frames the page begins, the sharp canvas, a lost context given back, the test hooks' calls.
// Page main thread.
#pragma once

namespace web {

constexpr const char* kCanvas = "#canvas";  // the page's canvas element

// Ends the run with code 1 after one line on the console and the reason shown by the page.
[[noreturn]] void fail(const char* why);
// The width the page should give its canvas for a sharp picture in a box this many device
// pixels wide: the smallest one the font was baked for (640 among them) that is at least as
// wide, else the largest.
int sharp_width(int wanted);
// The picture widths the font was baked for, as steps of picture_size (smallest first, the
// classic picture's among them), and how many.
const int* baked_steps();
int baked_step_count();
// Sets up the fixed-function GL layer on the current WebGL 2 context.
void start_gl_layer();
// The frame about to be drawn began at time_ms on the page's clock (an animation frame's time);
// `counts` while the page has been in view since the frame before, so that its time says what
// frames cost (the page's frame driver calls in).
void frame_begins(double time_ms, bool counts);
// Copies the picture drawn last to the canvas, first giving the canvas's drawing buffer the
// picture's size: each frame, and for the test hooks, which read the canvas after the browser
// showed (and cleared) it.
void show_again();
// The browser gave back the WebGL context it had lost: the layer's GPU objects, the glyphs and
// the offscreen target made again, the picture black, and the next frame's time not counted.
void context_restored();
// Draws the next frames at this width (a baked one, up to the box's), whatever the
// sharpness: the test hook's changes of size. False if the width cannot be drawn.
bool force_picture_width(int width);

}  // namespace web
