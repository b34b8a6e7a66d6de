// The size of the picture the demo draws on the SDL2, headless and web backends, in one place: the
// classic 640 x 480, or sharp at the size of the 4:3 box the picture is shown in (fixed at the
// whole box, or adaptive: as large as the frames' cost allows); where the picture lies in its
// window; and every change of size, handed explicitly to the offscreen target, the caption
// font and the layer's glyph atlas. The rules and the controller are pure (no GL, no clock, no
// allocation); the rest runs on the main thread with the GL context current.
#pragma once

#include <cstdint>

#include "platform/common/picture_geometry.h"
#include "platform/platform.h"

namespace picture_size {

// Sharp sizes come in whole steps of 4 x 3 pixels; a size is its number of steps (height / 3).
constexpr int kStepWidth = 4;
constexpr int kStepHeight = 3;
// The largest sharp picture: four and a half times the classic one each way.
constexpr int kMaxWidth = 2880;
constexpr int kMaxHeight = 2160;
constexpr int kMaxSteps = kMaxHeight / kStepHeight;
// The smallest box, however small the window: 160 x 120.
constexpr int kMinBoxSteps = 40;
// The classic picture, the floor of the adaptive sharp picture.
constexpr int kClassicSteps = platform::kPictureHeight / kStepHeight;

constexpr Size size_of(int steps) { return {kStepWidth * steps, kStepHeight * steps}; }

// The largest 4:3 rectangle that fits the window, centred.
Placement place(int window_width, int window_height);
// The sharp picture for a window of this size: its 4:3 box in whole steps, between the smallest
// box and 2880 x 2160; as steps.
int box_steps(int window_width, int window_height);
// The smallest picture the adaptive sharp picture is drawn at in that box: the classic one, or
// the box itself where the box is smaller.
int floor_steps(int box);

// Chooses the sharp picture's size frame by frame from what frames cost, like the dynamic
// resolution of games: down at once when frames overrun the budget, up slowly when they are
// well inside it, with room between the two so that noise does not move it. Costs in, size
// out: no clock, no GL, no allocation.
class Controller {
public:
    // Starts at the largest size, `largest` steps, never going below `smallest`; budget_ms is
    // what a frame may cost (the display's refresh interval).
    void start(int smallest, int largest, float budget_ms);
    // A new range (the window's box changed); the size is kept within it.
    void set_range(int smallest, int largest);
    // Keeps to these sizes (steps, smallest first; the array outlives the controller) where a
    // host can draw only some (the browser has caption glyphs for a few widths): a step down
    // goes to the largest of them the cost allows, a step up to the next one, however far.
    // Before start; the smallest and largest of each range should be among them.
    void keep_to(const int* steps, int count);
    // The cost of the frame just presented at the current size; gives the size for the next
    // frame, in steps.
    int frame(float cost_ms);
    int steps() const { return current; }
    // How many more frames the sizes above the one a failed step up came from stay untried
    // (0: none held off).
    int held_frames() const { return hold_left; }

    // A frame over budget by more than this counts as over (a missed vertical blank is twice
    // the budget; scheduling jitter is less than this).
    static constexpr float kOverFactor = 1.08f;
    // Two of the last three frames over: the size comes down.
    static constexpr int kRecentFrames = 3;
    static constexpr int kOverOfRecent = 2;
    // Down to where the cost, taken as proportional to the pixels, is this much of the budget;
    // where frames take this many budgets or more, straight to the smallest size instead: how
    // much of a cost does not shrink with the picture is not known, and a guess that is short
    // would leave the frames over budget for another three.
    static constexpr float kDownTarget = 0.80f;
    static constexpr float kPanicFactor = 1.5f;
    // Up only after this many frames at one size, and only to where the second costliest of
    // them, taken as proportional to the pixels (which overstates it), stays within this much of
    // the budget.
    static constexpr int kUpFrames = 15;
    static constexpr float kUpTarget = 0.88f;
    // And only by this much at a time (in steps), and not for less than 1/kUpDeadband of it.
    static constexpr float kUpGrowth = 1.15f;
    static constexpr int kUpDeadband = 50;
    // A step up undone within this many frames failed: no size above the one it came from is
    // tried again for kHoldFrames, twice as long each time a step up fails again (up to
    // kHoldMostFrames), since live costs that do not follow the pixels would otherwise take the
    // size up and down every few dozen frames, with the overrun frames of each failed try.
    static constexpr int kUndoneFrames = 60;
    static constexpr int kHoldFrames = 120;
    static constexpr int kHoldMostFrames = 1920;

private:
    int smallest_steps = kClassicSteps;
    int largest_steps = kClassicSteps;
    int current = kClassicSteps;
    float budget = 16.7f;
    float recent[kRecentFrames] = {};  // the costs of the last frames at this size, oldest first
    int recent_count = 0;
    int frames_at_size = 0;
    float costliest[2] = {};  // the two costliest frames at this size since the last look up
    int since_up = -1;     // frames since the last step up, while it may still be undone; else -1
    int up_from = 0;       // the size the last step up came from
    int failed_steps = 0;  // the size of the last failed step up (0: none since one was kept)
    int ceiling = 0;       // the largest size tried while the hold lasts
    int hold = 0;          // how long the last failure holds the larger sizes off, in frames
    int hold_left = 0;
    const int* rungs = nullptr;
    int rung_count = 0;

    // The three steps of a frame: the books kept (the recent frames, the costliest at this
    // size, the time a step up may still be undone in, the hold); down if the recent frames
    // are over budget (true then, whether or not the size could come down); else up, if the
    // frames at this size allow it.
    void record(float cost_ms);
    bool step_down();
    void step_up();
    void move_to(int steps);
    // The largest size it may take at or below `steps`, but not below the smallest.
    int at_or_below(int steps) const;
    // The smallest of the host's sizes above `steps`; past the largest if there is none.
    int rung_above(int steps) const;
};

// What a frame cost the adaptive picture, from what its host measured without waiting:
// drawing_ms, its own drawing (on the processor, and on the GPU where the host can tell), and
// interval_ms, from its start to the next frame's on the display's clock (0: not known). A frame
// that missed its refresh costs the interval, unless its own drawing overran, which then says
// by how much: whatever else made it late, a smaller picture is the remedy at hand.
float frame_cost(float drawing_ms, float interval_ms, float budget_ms);

// ---------------------------------------------------------------------------------------------
// The picture of the running program. Main thread, GL context current.

enum class Sharpness : uint8_t {
    classic,   // 640 x 480, scaled to the window at present
    adaptive,  // the box's size where frames keep the budget, smaller where they do not
    full,      // always the whole box
};

// Makes the offscreen target for a window of this size, `largest_window` being the largest the
// window may become (the desktop), so that the target is allocated once at that box's size and
// every later size is drawn into a part of it. budget_ms: the refresh interval. False if the
// driver offers no framebuffer of that size.
bool start(Sharpness sharpness, int window_width, int window_height, int largest_window_width,
           int largest_window_height, float budget_ms);
// The frame just presented cost cost_ms in a window of this size: picks the next frame's size and
// makes the change, if any, before the next frame is drawn. A frame that does not count (the page
// was hidden, or it is the first shown again) leaves the size as it is but for a changed window.
// False if the driver cannot make a target large enough for a grown window.
bool presented(int window_width, int window_height, float cost_ms, bool counts);
// Keeps the adaptive picture to these sizes (steps, smallest first), before start: see
// Controller::keep_to.
void keep_to(const int* steps, int count);
// Draws the next frames at exactly this size (4:3, up to the largest): the picture so far
// scaled into it, as at any change of size. The headless backend's hook; false as `start`.
bool force(Size size);
// The offscreen target and the caption glyphs made again at the size drawn now, the picture
// black: after the context lost its objects (the fixed-function layer restarted first). False
// if the driver cannot make the target.
bool make_again();
// The size being drawn now.
Size current();
Sharpness sharpness();

}  // namespace picture_size
