// The picture's size: the sharp rules, the controller of the adaptive picture and the changes of
// size on the running program. Main thread.
#include "platform/common/picture_size.h"

#include <algorithm>
#include <cmath>

#include "platform/common/font_glyphs.h"
#include "platform/common/offscreen.h"
#include "platform/glfixed/glfixed.h"

namespace picture_size {

Placement place(int window_width, int window_height) {
    int w = window_width;
    int h = window_width * 3 / 4;
    if (h > window_height) {
        h = window_height;
        w = window_height * 4 / 3;
    }
    return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

int box_steps(int window_width, int window_height) {
    return std::clamp(std::min(window_width / kStepWidth, window_height / kStepHeight), kMinBoxSteps, kMaxSteps);
}

int floor_steps(int box) { return std::min(box, kClassicSteps); }

// ---------------------------------------------------------------------------------------------

void Controller::start(int smallest, int largest, float budget_ms) {
    budget = budget_ms;
    smallest_steps = std::min(smallest, largest);
    largest_steps = largest;
    since_up = -1;
    failed_steps = hold = hold_left = 0;
    move_to(at_or_below(largest));
}

void Controller::keep_to(const int* steps, int count) {
    rungs = steps;
    rung_count = count;
}

int Controller::at_or_below(int steps) const {
    if (rungs == nullptr) return steps;
    int best = smallest_steps;
    for (int i = 0; i < rung_count; ++i)
        if (rungs[i] <= steps && rungs[i] > best) best = rungs[i];
    return best;
}

void Controller::set_range(int smallest, int largest) {
    smallest_steps = std::min(smallest, largest);
    largest_steps = largest;
    if (current < smallest_steps || current > largest_steps)
        move_to(at_or_below(std::clamp(current, smallest_steps, largest_steps)));
}

void Controller::move_to(int steps) {
    current = steps;
    recent_count = 0;
    frames_at_size = -1;  // the first frame at a new size also pays for the change: not counted
    costliest[0] = costliest[1] = 0.0f;
}

int Controller::rung_above(int steps) const {
    int next = largest_steps + 1;
    for (int i = 0; i < rung_count; ++i)
        if (rungs[i] > steps) next = std::min(next, rungs[i]);
    return next;
}

int Controller::frame(float cost_ms) {
    if (frames_at_size < 0) {
        frames_at_size = 0;
        return current;
    }
    record(cost_ms);
    if (!step_down()) step_up();
    return current;
}

void Controller::record(float cost_ms) {
    std::copy(recent + 1, recent + kRecentFrames, recent);
    recent[kRecentFrames - 1] = cost_ms;
    recent_count = std::min(recent_count + 1, kRecentFrames);
    ++frames_at_size;
    if (cost_ms > costliest[0]) {
        costliest[1] = costliest[0];
        costliest[0] = cost_ms;
    } else if (cost_ms > costliest[1]) {
        costliest[1] = cost_ms;
    }
    if (since_up >= 0 && ++since_up > kUndoneFrames) {
        since_up = -1;
        if (current >= failed_steps) failed_steps = hold = 0;  // the failed size kept after all
    }
    if (hold_left > 0) --hold_left;
}

// By the cheapest of the frames over budget, so that one slow frame among them does not take the
// size further down than the others ask.
bool Controller::step_down() {
    int over = 0;
    float least_over = 0.0f;
    for (int i = kRecentFrames - recent_count; i < kRecentFrames; ++i) {
        if (recent[i] <= budget * kOverFactor) continue;
        least_over = over == 0 ? recent[i] : std::min(least_over, recent[i]);
        ++over;
    }
    if (over < kOverOfRecent) return false;
    if (current <= smallest_steps) return true;
    if (since_up >= 0) {
        hold = hold == 0 ? kHoldFrames : std::min(2 * hold, kHoldMostFrames);
        hold_left = hold;
        failed_steps = current;
        ceiling = up_from;
        since_up = -1;
    }
    int to = int(double(current) * std::sqrt(double(kDownTarget * budget / least_over)));
    if (least_over >= kPanicFactor * budget) to = smallest_steps;
    move_to(at_or_below(std::clamp(to, smallest_steps, current - 1)));
    return true;
}

// By the second costliest frame of those at this size, once there are enough of them: the size's
// slow frames, not its average ones, must fit, and one stray frame is ignored.
void Controller::step_up() {
    if (frames_at_size < kUpFrames) return;
    const double slow = double(costliest[1]);
    frames_at_size = 0;
    costliest[0] = costliest[1] = 0.0f;
    if (current >= largest_steps || slow <= 0.0) return;
    int to = int(double(current) * std::sqrt(double(kUpTarget * budget) / slow));
    if (hold_left > 0) to = std::min(to, ceiling);
    to = std::min(to, largest_steps);
    int next = 0;
    bool worth = false;
    if (rungs != nullptr) {
        // One size up, if the cost there stays within the target.
        next = rung_above(current);
        worth = next <= to;
    } else {
        next = std::min(to, int(double(current) * double(kUpGrowth)));
        worth = next == largest_steps ? next > current : next - current >= std::max(1, current / kUpDeadband);
    }
    if (!worth) return;
    up_from = current;
    move_to(next);
    since_up = 0;
}

float frame_cost(float drawing_ms, float interval_ms, float budget_ms) {
    const float over = budget_ms * Controller::kOverFactor;
    return interval_ms > over && drawing_ms <= over ? interval_ms : drawing_ms;
}

// ---------------------------------------------------------------------------------------------

namespace {

Sharpness chosen = Sharpness::classic;
Controller controller;
int box = kClassicSteps;
Size drawn = {platform::kPictureWidth, platform::kPictureHeight};

void compile_glyphs() {
    glfixed::forget_bitmaps();
    font_glyphs::compile_lists_again();
}

// Everything that depends on the picture's size follows it: the target's drawn part (with the
// picture so far scaled into it) and the caption glyphs, which are pixels of the picture.
bool apply(Size size) {
    if (size.width == drawn.width && size.height == drawn.height) return true;
    if (size.width > offscreen::capacity_width() || size.height > offscreen::capacity_height()) {
        // A window larger than any foreseen: a new target, black for a frame.
        const int w = std::max(size.width, offscreen::capacity_width());
        const int h = std::max(size.height, offscreen::capacity_height());
        if (!offscreen::create(w, h, chosen == Sharpness::adaptive)) return false;
        glfixed::set_bitmap_scale(double(h) / platform::kPictureHeight);
    }
    glfixed::flush();  // what the layer still holds belongs to the picture being scaled
    offscreen::set_view(size.width, size.height);
    drawn = size;
    // The glyphs are rasterized for the new size when a caption is next drawn, not now: most
    // changes come between captions and cost no glyph at all.
    if (font_glyphs::set_scale(double(size.height) / platform::kPictureHeight) &&
        !glfixed::before_next_call_lists(compile_glyphs))
        compile_glyphs();
    return true;
}

}  // namespace

bool start(Sharpness sharpness, int window_width, int window_height, int largest_window_width,
           int largest_window_height, float budget_ms) {
    chosen = sharpness;
    box = box_steps(window_width, window_height);
    Size capacity = {platform::kPictureWidth, platform::kPictureHeight};
    Size first = capacity;
    if (sharpness != Sharpness::classic) {
        const int largest = std::max(box, box_steps(largest_window_width, largest_window_height));
        capacity = size_of(largest);
        controller.start(floor_steps(box), box, budget_ms);
        // The adaptive picture starts where its controller does (with a host's sizes, the
        // largest of them in the box), as every later frame is drawn at the size it gives.
        first = size_of(sharpness == Sharpness::adaptive ? controller.steps() : box);
    }
    if (!offscreen::create(capacity.width, capacity.height, sharpness == Sharpness::adaptive)) return false;
    glfixed::set_bitmap_scale(double(capacity.height) / platform::kPictureHeight);
    drawn = capacity;
    font_glyphs::set_scale(double(capacity.height) / platform::kPictureHeight);
    return apply(first);
}

bool presented(int window_width, int window_height, float cost_ms, bool counts) {
    if (chosen == Sharpness::classic) return true;
    const int new_box = box_steps(window_width, window_height);
    if (chosen == Sharpness::full) {
        box = new_box;
        return apply(size_of(box));
    }
    if (new_box != box) {
        box = new_box;
        controller.set_range(floor_steps(box), box);
        return apply(size_of(controller.steps()));
    }
    if (!counts) return true;
    return apply(size_of(controller.frame(cost_ms)));
}

void keep_to(const int* steps, int count) { controller.keep_to(steps, count); }

bool force(Size size) { return apply(size); }

bool make_again() {
    if (!offscreen::make_again()) return false;
    compile_glyphs();
    return true;
}

Size current() { return drawn; }
Sharpness sharpness() { return chosen; }

}  // namespace picture_size
