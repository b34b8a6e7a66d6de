// Web backend, entry points the page calls: start-up, then one frame per animation frame (the
// browser drives the loop; a blocking loop would freeze the page), and the test hook's frames
// at given scene times. Page main thread.
#include <emscripten.h>

#include "platform/platform.h"
#include "platform/web/web.h"
#include "runtime/runtime.h"

namespace {

platform::DeviceContext device_context;

}  // namespace

extern "C" {

// The width the page gives its canvas for a sharp picture in a box `wanted` device pixels wide
// (the height is three quarters of it); called before demo_start.
EMSCRIPTEN_KEEPALIVE int demo_sharp_width(int wanted) { return web::sharp_width(wanted); }

// Start-up in its fixed order (the music starts within it), then the visual clock.
EMSCRIPTEN_KEEPALIVE void demo_start() {
    device_context = start_up();
    if (!start_clock()) platform::exit_process(0);
}

// One turn of the desktop's frame loop, begun at time_ms (the animation frame's time). A hidden
// tab gets no frames, and the next one is where the clock says; `counts` is 0 for the page's
// frames while hidden and the first after, whose times say nothing of what frames cost.
EMSCRIPTEN_KEEPALIVE void demo_frame(double time_ms, int counts) {
    web::frame_begins(time_ms, counts != 0);
    if (!frame_turn(device_context)) platform::exit_process(0);
}

// The frame at scene time t, whatever the clock says (the seek hook). 0 past the script's end.
EMSCRIPTEN_KEEPALIVE int demo_render_at(uint32_t t) {
    if (!render_frame(t)) return 0;
    present_frame(device_context, t);
    return 1;
}

// The WebGL context the browser lost is back: the GPU's side of the demo is made again (the
// page calls this from its webglcontextrestored listener; the next frame goes on at the clock).
EMSCRIPTEN_KEEPALIVE void demo_restore() { web::context_restored(); }

// The last frame on the canvas again, to be read in the same task (the browser clears the
// canvas once it has shown it).
EMSCRIPTEN_KEEPALIVE void demo_show_again() { web::show_again(); }

// The next frames drawn `width` pixels wide (a baked width), the picture so far scaled into
// them: the test hook's change of size. 0 if that width cannot be drawn.
EMSCRIPTEN_KEEPALIVE int demo_force_width(int width) { return web::force_picture_width(width) ? 1 : 0; }

}  // extern "C"
