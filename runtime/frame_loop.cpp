// The visual timeline: the flash table, the scene script and the frame loop. Main thread.
//
// Nothing clears the colour buffer between frames: a translucent black quad drawn first in
// every frame scales what the buffer still holds by fade_alpha, which makes the trails.
// Render state is never saved or restored; each step sets what it needs and the next frame
// inherits the rest, so the order of calls below is part of the picture.
#include "captions/captions.h"
#include "effects/effects.h"
#include "platform/gl.h"
#include "runtime/runtime.h"

#include <cmath>

uint32_t clock_origin;
float fade_alpha = 0.0f;
uint32_t flash_times[kFlashCount];

void build_flash_times() {
    for (const FlashRhythm& r : kFlashRhythms)
        for (int k = 0; k < r.bars; ++k)
            for (int i = 0; i < r.beat_count; ++i)
                // Unsigned: a beat before the downbeat wraps back below it.
                flash_times[r.first_entry + kFlashBarEntries * k + i] =
                    r.first + r.length * uint32_t(k) + uint32_t(r.beats[i]);
}

namespace {

// Constants of the script, single precision as the timeline stores them.
constexpr float kZoomRate = 0.00033333333f;   // 1 / 3000 ms: a zoom lasts three seconds
constexpr float kTubeSpeed = 0.05f;           // units of flight per ms
constexpr float kCoilRockRate = 0.002f;       // radians per ms

void draw_fade_quad() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);  // dst = src (black) + dst * fade_alpha
    glColor4f(0.0f, 0.0f, 0.0f, fade_alpha);
    // Exactly at the near distance, and far wider than the view there (about +-0.19 by +-0.14).
    glBegin(GL_QUADS);
    glVertex3f(-10.0f, -10.0f, -0.1f);
    glVertex3f(-10.0f, 10.0f, -0.1f);
    glVertex3f(10.0f, 10.0f, -0.1f);
    glVertex3f(10.0f, -10.0f, -0.1f);
    glEnd();
}

}  // namespace

float tube_offset(uint32_t t) {
    // Signed difference: the flight runs from -380 at 70 s to +20 at 78 s.
    return float(double(kTubeSpeed) * double(int32_t(t - kTubeFlightMark)) - 330.0);
}

float coil_angle(uint32_t t) { return float(100.0 * std::sin(double(kCoilRockRate) * double(t))); }

void step_particle_backdrop(uint32_t t, const ScriptRow&) {
    glBlendFunc(GL_ONE, GL_ONE);  // additive dots; blending is still on from the fade
    glDisable(GL_DEPTH_TEST);
    bind_texture_slot(1);
    draw_particle_backdrop(t);
}

void step_lit_scene_state(uint32_t, const ScriptRow&) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    bind_texture_slot(0);
}

void step_first_zoom(uint32_t t, const ScriptRow& row) {  // squeeze to half width, a tenth of height
    const double f = double(t - uint32_t(row.span.after)) * double(kZoomRate);
    backdrop_scale_x = float(1.0 - 0.5 * f);
    backdrop_scale_y = float(1.0 - double(0.9f) * f);
}

void step_second_zoom(uint32_t t, const ScriptRow& row) {  // reopen from a line, faster, with trails
    backdrop_angle_divisor = 500.0f;
    fade_alpha = 0.75f;
    const double f = double(t - uint32_t(row.span.after)) * double(kZoomRate);
    backdrop_scale_x = float((1.0 + f) * 0.5);
    backdrop_scale_y = float(double(0.9f) * f);
}

void step_cube_swarm(uint32_t t, const ScriptRow& row) {
    fade_alpha = 0.85f;
    glColor4f(row.colour.r, row.colour.g, row.colour.b, row.colour.a);
    draw_cube_swarm(t, int(t / kSwarmSpinFrom));
}

void step_tube(uint32_t t, const ScriptRow& row) {
    glTranslatef(0.0f, 0.0f, tube_offset(t));
    glColor4f(row.colour.r, row.colour.g, row.colour.b, row.colour.a);
    draw_tube_surface(t, 0);
}

void step_coil(uint32_t t, const ScriptRow& row) {
    glTranslatef(0.0f, 0.0f, -10.0f);
    glRotatef(coil_angle(t), 1.0f, 0.0f, 0.0f);
    glColor4f(row.colour.r, row.colour.g, row.colour.b, row.colour.a);
    draw_tube_surface(16 * t, 1);
}

bool render_frame(uint32_t t) {
    draw_fade_quad();
    glClear(GL_DEPTH_BUFFER_BIT);

    for (const ScriptRow& row : kScript)
        if (row.span.contains(t)) row.step(t, row);

    if (t > kScriptEnd) return false;

    // Zero entries match 0 < t < 200 too: the first 200 ms are black.
    for (uint32_t e : flash_times) {
        if (e < t && t < e + kFlashLength) glClear(GL_COLOR_BUFFER_BIT);
    }

    glLoadIdentity();
    draw_captions(t);  // after the flash scan: a flash blanks the scene, not the words
    return true;
}

void present_frame(platform::DeviceContext dc, uint32_t t) { platform::present(dc, {t, scene_at(t)}); }

bool start_clock() {
    clock_origin = platform::tick_count();
    return !platform::escape_pressed();
}

bool frame_turn(platform::DeviceContext dc) {
    const uint32_t t = platform::tick_count() - clock_origin;
    if (!render_frame(t)) return false;
    present_frame(dc, t);
    return !platform::escape_pressed();
}

void run_frame_loop(platform::DeviceContext dc) {
    if (start_clock()) {
        while (frame_turn(dc)) {
        }
    }
    platform::exit_process(0);
}
