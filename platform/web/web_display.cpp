// Web backend: the demo in a page. A WebGL 2 context on the page's canvas; the demo draws
// through the fixed-function layer into the shared offscreen target, at the size picture_size
// chooses, and each frame is copied to the canvas, whose drawing buffer follows that size (the
// page's style scales it to the box). The page's clock and keys, and the end
// handed back to the page. The browser drives frames from requestAnimationFrame
// (runtime/web_main.cpp), so nothing here blocks. Page main thread.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>

#include "platform/common/offscreen.h"
#include "platform/common/picture_size.h"
#include "platform/common/stand_ins.h"
#include "platform/gl.h"
#include "platform/glfixed/glfixed.h"
#include "platform/platform.h"
#include "platform/web/web.h"

// The page's side of the backend: Module.page, handed in when the module is made.
EM_JS(void, page_hide_cursor, (), { Module.page.hideCursor(); });
EM_JS(int, page_escape_requested, (), { return Module.page.escapeRequested() ? 1 : 0; });
// 0 classic, 1 adaptive, 2 fixed at the whole canvas: picture_size::Sharpness's order.
EM_JS(int, page_sharpness, (), { return Module.page.sharpness(); });
EM_JS(double, page_refresh_ms, (), { return Module.page.refreshMs(); });
// Each presented frame's scene and picture width, for the test hooks only.
EM_JS(void, page_presented, (const char* scene, int width), {
    const presented = Module.page.presented;
    if (presented) presented(scene ? UTF8ToString(scene) : "", width);
});
EM_JS(void, page_ended, (int code, const char* why), {
    Module.page.ended(code, why ? UTF8ToString(why) : "");
    // Unwinds the frame in progress; the page's frame driver knows this value and stops.
    throw "demo-exit";
});

namespace web {

namespace {
// The box the page gave the canvas (the sharp picture's largest size), and the canvas's drawing
// buffer now. The buffer is kept at the picture's size, not the box's: on a software WebGL
// (SwiftShader) a canvas of the box's 1280 x 960 device pixels doubled the 99th-percentile frame
// time of a 640 x 480 picture, in the copy to the canvas and the page's compositing of it.
int box_width = platform::kPictureWidth;
int box_height = platform::kPictureHeight;
int canvas_width = platform::kPictureWidth;
int canvas_height = platform::kPictureHeight;
// When the animation frame drawing this frame began, and the one before it; 0: none yet.
double began_ms;
double began_before_ms;
bool forced;  // the test hook chose the size: the sharpness no longer does
float budget_ms;  // the display's refresh interval, as the page measured it
uint8_t probe[4];
}  // namespace

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "demo: %s\n", why);
    page_ended(1, why);
    __builtin_unreachable();
}

void frame_begins() {
    began_before_ms = began_ms;
    began_ms = emscripten_get_now();
}

void show_again() {
    glfixed::flush();
    // A new size of the drawing buffer clears it; this frame is copied into it right after.
    const picture_size::Size drawn = picture_size::current();
    if (drawn.width != canvas_width || drawn.height != canvas_height) {
        emscripten_set_canvas_element_size(kCanvas, drawn.width, drawn.height);
        canvas_width = drawn.width;
        canvas_height = drawn.height;
    }
    offscreen::blit_to_window(picture_size::place(canvas_width, canvas_height), canvas_width, canvas_height);
}

void context_restored() {
    if (!glfixed::restart() || !picture_size::make_again()) fail("the picture could not be made again");
    began_ms = 0.0;  // the frame after the gap: its interval is the loss's
}

bool force_picture_width(int width) {
    if (width % picture_size::kStepWidth != 0) return false;
    forced = true;
    return picture_size::force(picture_size::size_of(width / picture_size::kStepWidth));
}

}  // namespace web

namespace {

// What the frame just drawn cost the adaptive picture. The animation frames are paced by the
// display, so a frame that kept its refresh shows no room to grow in their interval: its cost
// is its drawing, from the animation frame's start to a one-pixel read that waits for the GPU
// (finish() does not wait in every browser). A frame that missed it costs the interval, unless
// its own drawing overran: whatever made it late, a smaller picture is the remedy at hand. At
// the smallest picture a late frame is not read: the read stalls the page until the GPU is
// done, and there is no smaller size for its figure to choose.
float adaptive_cost() {
    using namespace web;
    if (began_ms == 0.0) return 0.0f;
    const float interval = began_before_ms == 0.0 ? 0.0f : float(began_ms - began_before_ms);
    const float over = budget_ms * picture_size::Controller::kOverFactor;
    const picture_size::Size smallest =
        picture_size::size_of(picture_size::floor_steps(picture_size::box_steps(box_width, box_height)));
    if (interval > over && picture_size::current().width <= smallest.width) return interval;
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    const float drawing = float(emscripten_get_now() - began_ms);
    return interval > over && drawing <= over ? interval : drawing;
}

}  // namespace

namespace platform {

// The page shows the canvas scaled to the window; there is no display mode to change.
void set_display_mode() {}
void hide_cursor() { page_hide_cursor(); }
WindowHandle create_window() { return stand_ins::window(); }
DeviceContext get_device_context(WindowHandle) { return stand_ins::device_context(); }
// The canvas's format is asked for with its context below.
void set_pixel_format(DeviceContext) {}

// The canvas's size is the box the page chose (640 x 480 for the classic picture, a baked
// sharp width otherwise); the picture is drawn at sizes up to it.
void create_gl_context(DeviceContext) {
    using namespace web;
    int width = 0, height = 0;
    if (emscripten_get_canvas_element_size(kCanvas, &width, &height) == EMSCRIPTEN_RESULT_SUCCESS && width > 0 &&
        height > 0) {
        box_width = canvas_width = width;
        box_height = canvas_height = height;
    }
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;  // the offscreen target has its own
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    // Every frame covers the whole canvas, and the offscreen target keeps the picture for the
    // next frame's fade: the browser may hand the canvas over rather than copy it.
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.failIfMajorPerformanceCaveat = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        fail("this browser offers no WebGL 2");
    start_gl_layer();
    const auto sharpness = picture_size::Sharpness(page_sharpness());
    budget_ms = float(page_refresh_ms());
    picture_size::keep_to(baked_steps(), baked_step_count());
    if (!picture_size::start(sharpness, box_width, box_height, box_width, box_height, budget_ms))
        fail("this browser's WebGL 2 offers no framebuffer with depth of the picture's size");
}

void present(DeviceContext, const Frame& frame) {
    using namespace web;
    show_again();
    page_presented(frame.scene, picture_size::current().width);
    if (forced) return;
    const float cost = picture_size::sharpness() == picture_size::Sharpness::adaptive ? adaptive_cost() : 0.0f;
    // The browser shows the canvas when the frame's callback returns; the next frame is drawn at
    // the size this gives.
    if (!picture_size::presented(box_width, box_height, cost, true))
        fail("this browser's WebGL 2 offers no framebuffer with depth of the picture's size");
}

uint32_t tick_count() { return uint32_t(uint64_t(emscripten_get_now())); }

bool escape_pressed() { return page_escape_requested() != 0; }

void exit_process(int code) {
    page_ended(code, nullptr);
    __builtin_unreachable();
}

}  // namespace platform
