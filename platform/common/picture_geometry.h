// The picture's size and its place in a window, as plain numbers: what the offscreen target
// and the picture-size rules both speak of, kept apart so that neither includes the other's
// header for them. Any thread.
#pragma once

namespace picture_size {

struct Size {
    int width, height;
};

// Where the picture goes in a window: x, y from the bottom-left corner (from the top-left too,
// within a pixel).
struct Placement {
    int x, y, width, height;
};

}  // namespace picture_size
