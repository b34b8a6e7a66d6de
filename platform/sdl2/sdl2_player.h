// What the desktop player's command line asks of the SDL2 backend. Set by the player's entry
// (runtime/player_main.cpp) before the demo's start-up; read by the display code. Main
// thread only.
#pragma once

#include "platform/common/gl_choice.h"
#include "platform/common/picture_size.h"

namespace sdl2_player {

// Start in a resizable window instead of covering the screen.
extern bool start_in_window;
// The classic 640 x 480 picture scaled, or a sharp one drawn at up to the size of the 4:3 box
// it is shown in (device pixels, up to 2880 x 2160): as large as the frames' cost allows, or
// always the whole box.
extern picture_size::Sharpness sharpness;
// Draw through the fixed-function layer (the default) or with legacy GL.
extern gl_choice::Gl gl;

}  // namespace sdl2_player
