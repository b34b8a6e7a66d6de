// Web backend: the demo in a page. A WebGL 2 context on the page's canvas; the demo draws
// through the fixed-function layer into the shared offscreen target, at the size picture_size
// chooses, and each frame is copied to the canvas, whose drawing buffer follows that size (the
// page's style scales it to the box). The page's clock and keys, and the end
// handed back to the page. The browser drives frames from requestAnimationFrame
// (runtime/web_main.cpp), so nothing here blocks. Page main thread.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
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

// The GPU's side of the adaptive picture's frame timing, on the page's WebGL 2 context, by slot
// of the frames in flight: a timer query around a frame's drawing, where the browser offers
// EXT_disjoint_timer_query_webgl2, and a fence after it; looked at with calls that never wait.
EM_JS(void, gpu_timing_start, (int slots), {
    const timer = GLctx.getExtension('EXT_disjoint_timer_query_webgl2');
    Module.gpuFrames = [];
    for (let i = 0; i < slots; i++) Module.gpuFrames.push({ query: timer ? GLctx.createQuery() : null, fence: null });
});
EM_JS(void, gpu_frame_begins, (int slot), {
    const f = Module.gpuFrames[slot];
    if (f.fence) GLctx.deleteSync(f.fence);
    f.fence = null;
    if (f.query) GLctx.beginQuery(0x88BF, f.query);  // TIME_ELAPSED_EXT
});
EM_JS(void, gpu_frame_issued, (int slot), {
    const f = Module.gpuFrames[slot];
    if (f.query) GLctx.endQuery(0x88BF);
    f.fence = GLctx.fenceSync(0x9117, 0);  // SYNC_GPU_COMMANDS_COMPLETE
});
// -1 (kGpuBusy) while the GPU is not done with the slot's frame, -2 (kGpuTimePending) once it
// is but the timer's reading is not there yet; then the GPU's time in ms, or 0 where there is
// none (no timer query, or a reading the GPU's disjoint flag says may be wrong).
constexpr double kGpuBusy = -1.0;
constexpr double kGpuTimePending = -2.0;
EM_JS(double, gpu_frame_ms, (int slot), {
    const f = Module.gpuFrames[slot];
    if (GLctx.getSyncParameter(f.fence, 0x9114) !== 0x9119) return -1;  // SYNC_STATUS, SIGNALED
    if (!f.query) return 0;
    if (!GLctx.getQueryParameter(f.query, 0x8867)) return -2;  // QUERY_RESULT_AVAILABLE
    return GLctx.getParameter(0x8FBB) ? 0 : GLctx.getQueryParameter(f.query, 0x8866) / 1e6;  // GPU_DISJOINT_EXT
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
bool forced;  // the test hook chose the size: the sharpness no longer does
float budget_ms;  // the display's refresh interval, as the page measured it

// The adaptive picture's frames whose cost is not known yet, oldest first. Nothing in a frame
// waits for the GPU (on a phone's tiled GPU a read-back flushes the whole pipeline): the GPU's
// time comes a few frames late, from the timer query or, without one, the fence.
constexpr int kInFlight = 16;  // more than the browser lets queue up; the oldest goes then
struct Timing {
    double start_ms;   // the animation frame's time
    double issued_ms;  // when its drawing was all handed over
    double next_ms;    // the next frame's animation-frame time; 0 until it begins
    double busy_ms;    // the last look that found the GPU not yet done with it
    int width;         // of the picture it drew
    bool counts;       // drawn on a page in view since the frame before, and so was the next one
};
Timing timings[kInFlight];
int oldest;
int in_flight;
bool timing;  // the frame being drawn is timed (an adaptive run's animation frame)
bool restored;  // the context was made again since the last frame began
}  // namespace

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "demo: %s\n", why);
    page_ended(1, why);
    __builtin_unreachable();
}

void frame_begins(double time_ms, bool counts) {
    counts = counts && !restored;
    restored = false;
    timing = picture_size::sharpness() == picture_size::Sharpness::adaptive;
    if (!timing) return;
    if (in_flight > 0) {
        Timing& before = timings[(oldest + in_flight - 1) % kInFlight];
        before.next_ms = time_ms;
        before.counts = before.counts && counts;  // its interval ran into a hidden spell
    }
    if (in_flight == kInFlight) {  // never answered: dropped uncounted
        oldest = (oldest + 1) % kInFlight;
        --in_flight;
    }
    const int slot = (oldest + in_flight) % kInFlight;
    timings[slot] = {time_ms, 0.0, 0.0, 0.0, 0, counts};
    gpu_frame_begins(slot);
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
    // The frames in flight went with the old context, their queries and fences too; the first
    // frame after the gap pays for making everything again and does not count.
    in_flight = 0;
    restored = true;
    if (picture_size::sharpness() == picture_size::Sharpness::adaptive) gpu_timing_start(kInFlight);
}

bool force_picture_width(int width) {
    if (width % picture_size::kStepWidth != 0) return false;
    forced = true;
    return picture_size::force(picture_size::size_of(width / picture_size::kStepWidth));
}

}  // namespace web

namespace {

// The frame just drawn is handed to the GPU: its timer query ends and a fence follows it.
void frame_issued() {
    using namespace web;
    const int slot = (oldest + in_flight) % kInFlight;
    gpu_frame_issued(slot);
    timings[slot].issued_ms = emscripten_get_now();
    timings[slot].width = picture_size::current().width;
    ++in_flight;
}

// Hands the controller the cost of each frame, oldest first, whose next frame has begun and
// whose GPU time is known. Its drawing: the processor's part, from the animation frame's time
// to the hand-over, or the GPU's where longer; with no timer reading, as long as the GPU was
// seen busy with it (a lower bound: the looks come once a frame). A frame counts only at the
// size being drawn now: an older size's costs are no guide to it.
bool report_costs(int window_width, int window_height) {
    using namespace web;
    const double now = emscripten_get_now();
    while (in_flight > 0) {
        const Timing& t = timings[oldest];
        const double gpu_ms = gpu_frame_ms(oldest);
        if (gpu_ms == kGpuBusy) {
            // Fences signal in order: every frame handed over by now is still busy too.
            for (int i = 0; i < in_flight; ++i) timings[(oldest + i) % kInFlight].busy_ms = now;
            return true;
        }
        if (gpu_ms == kGpuTimePending || t.next_ms == 0.0) return true;
        const double drawing = gpu_ms > 0.0 ? std::max(t.issued_ms - t.start_ms, gpu_ms)
                                            : std::max(t.issued_ms, t.busy_ms) - t.start_ms;
        const float cost = picture_size::frame_cost(float(drawing), float(t.next_ms - t.start_ms), budget_ms);
        const bool counts = t.counts && t.width == picture_size::current().width;
        oldest = (oldest + 1) % kInFlight;
        --in_flight;
        if (!picture_size::presented(window_width, window_height, cost, counts)) return false;
    }
    return true;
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
    if (sharpness == picture_size::Sharpness::adaptive) gpu_timing_start(kInFlight);
    picture_size::keep_to(baked_steps(), baked_step_count());
    if (!picture_size::start(sharpness, box_width, box_height, box_width, box_height, budget_ms))
        fail("this browser's WebGL 2 offers no framebuffer with depth of the picture's size");
}

void present(DeviceContext, const Frame& frame) {
    using namespace web;
    show_again();
    page_presented(frame.scene, picture_size::current().width);
    if (!timing) return;
    timing = false;
    frame_issued();
    // The browser shows the canvas when the frame's callback returns; the next frame is drawn at
    // the size the costs known by now give.
    if (!forced && !report_costs(box_width, box_height))
        fail("this browser's WebGL 2 offers no framebuffer with depth of the picture's size");
}

uint32_t tick_count() { return uint32_t(uint64_t(emscripten_get_now())); }

bool escape_pressed() { return page_escape_requested() != 0; }

void exit_process(int code) {
    page_ended(code, nullptr);
    __builtin_unreachable();
}

}  // namespace platform
