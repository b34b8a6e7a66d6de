// The offscreen target the demo draws into on the SDL2, headless and web backends: a framebuffer
// object with RGBA8 colour and the deepest depth buffer the driver offers. It keeps its picture
// across presents, so the fade trails look the same on every driver. It is allocated once at
// the largest size the picture may take (picture_size.h decides), and the picture is drawn into
// its lower-left part, the view, whose size can change from one frame to the next at no cost
// but one scaling blit. Main thread, with the GL context current.
#pragma once

#include <cstdint>

#include "platform/common/picture_geometry.h"

namespace offscreen {

// Creates the target at width x height (or gives the existing one that size), binds it for
// drawing and reading, makes the view the whole of it and clears it to black. With
// `changes_size`, the second colour buffer that changes of view scale through is made now
// rather than at the first change. False if the driver offers no complete framebuffer of that
// size.
bool create(int width, int height, bool changes_size);
// Makes the target again under new names, black, at the same size and view: after the context
// lost its objects and got them back (a browser's lost WebGL context restored). False as create.
bool make_again();
int capacity_width();
int capacity_height();
// Draws from now on into width x height (no larger than the target), with the picture so far
// scaled into it, so that trails carry on; sets the viewport to it.
void set_view(int width, int height);
// Copies the view, scaled, to the window's own framebuffer (window_width x window_height) at
// this place, the rest black; then binds the target again.
void blit_to_window(const picture_size::Placement& place, int window_width, int window_height);
// The view as RGBA bytes, rows bottom-up: 4 bytes for each of its pixels (its size the one
// create or set_view gave last).
void read(uint8_t* rgba);

}  // namespace offscreen
