// The demo runtime: start-up in its fixed order, the visual clock, the scene script with its
// fade and flashes, and the frame loop. Main thread only.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/timeline.h"

extern uint32_t clock_origin;            // tick count when the loop was entered
extern float fade_alpha;                 // alpha of the fade quad; 0 clears, 0.85 leaves trails
extern uint32_t flash_times[kFlashCount];

// Start-up steps 1 to 15, in order; returns the window's device context.
platform::DeviceContext start_up();
void build_flash_times();
// Draws the frame at scene time t (fade quad, script, flash scan, captions) without presenting
// it. False when t is past the end of the script: that frame must not be presented.
bool render_frame(uint32_t t);
// Presents the frame render_frame drew at t, telling the platform its time and scene.
void present_frame(platform::DeviceContext dc, uint32_t t);
// Where the script places the tube along z at scene time t (inside the tube's row).
float tube_offset(uint32_t t);
// The coil's rocking angle about x in degrees at scene time t (inside the coil's row).
float coil_angle(uint32_t t);
// The two steps of every driver's frame loop, whoever turns it (a blocking loop on the desktop,
// the browser's animation frames, a test's fixed clock).
// Samples the visual clock, after the rest of start-up, and polls Escape before the first
// frame. False when Escape is already down: the demo ends without drawing.
bool start_clock();
// One turn: the frame at the clock's scene time (modulo 2^32, so a wrap is harmless), presented,
// then the Escape poll. False when the demo ends: past the script (that frame unpresented) or
// on Escape.
bool frame_turn(platform::DeviceContext dc);
// start_clock, then frame turns until the end, then exit code 0. Never returns.
[[noreturn]] void run_frame_loop(platform::DeviceContext dc);
