// The sharp picture's size rules, worked out by hand; its controller's rules case by case, on
// cost sequences whose sizes are worked out by hand from the rules' numbers; and the controller
// against synthetic machines: frame costs from a cost model (a fixed part plus a part per pixel,
// with noise from a fixed-seed generator and a stray slow frame now and then), the size each
// should settle at computed here from the model itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "platform/common/picture_size.h"
#include "platform/platform.h"
#include "platform/web/baked_font.h"
#include "tests/picture/baked_steps.h"

namespace {

using picture_size::Controller;

TEST(SharpSizeRules, LargestAndSmallestPictureAndItsPlace) {
    struct Box {
        int window_w, window_h, width, height;
    };
    for (const Box& c : std::vector<Box>{
             {7680, 4320, 2880, 2160},  // beyond the cap: 2880 x 2160
             {3840, 2160, 2880, 2160},  // 2160 rows fit, 3840 / 4 = 960 > 720 steps: the cap
             {1920, 1080, 1440, 1080},  // the height decides
             {1001, 751, 1000, 750},    // whole steps of 4 x 3 only
             {1000, 2000, 1000, 750},   // the width decides
             {100, 100, 160, 120},      // never below 160 x 120
         }) {
        const picture_size::Size s = picture_size::size_of(picture_size::box_steps(c.window_w, c.window_h));
        EXPECT_EQ(s.width, c.width) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(s.height, c.height) << c.window_w << "x" << c.window_h;
    }
    // The adaptive picture's floor is the classic one, unless the box itself is smaller.
    EXPECT_EQ(picture_size::floor_steps(360), 160);
    EXPECT_EQ(picture_size::floor_steps(100), 100);

    struct Place {
        int window_w, window_h, x, y, w, h;
    };
    for (const Place& c : std::vector<Place>{
             {1000, 1000, 0, 125, 1000, 750},  // taller than 4:3: bars top and bottom, centred
             {1000, 1001, 0, 125, 1000, 750},  // an odd row left over goes above
             {1920, 1080, 240, 0, 1440, 1080}, // wider: bars left and right
             {640, 480, 0, 0, 640, 480},
         }) {
        const picture_size::Placement p = picture_size::place(c.window_w, c.window_h);
        EXPECT_EQ(p.x, c.x) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(p.y, c.y) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(p.width, c.w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(p.height, c.h) << c.window_w << "x" << c.window_h;
    }
}

// The controller's rules, one case each: the sizes after a sequence of frame costs (and windows
// resized), worked out by hand. With a budget of 10 ms the numbers come out round: a frame is
// over at more than 1.08 budgets (10.8 ms), down goes to where the cheaper of the frames over,
// taken as proportional to the pixels, would cost 0.80 of the budget (8 ms; the size times
// sqrt(8 / cost)), or to the smallest from 1.5 budgets (15 ms); up, after 15 frames at a size,
// to where the second costliest of them would cost 0.88 of it (the size times sqrt(8.8 / cost)),
// by 1.15 at most and by no less than 1/50 of the size. Every case starts at its box, with the
// classic picture (160 steps) as its floor; the first frame at each new size is not counted.
constexpr float kTableBudget = 10.0f;
// The sizes a host can draw in the cases that keep to them, as the browser keeps to its baked
// widths (640, 960, 1280 and 1600 pixels).
constexpr int kHostSizes[] = {160, 240, 320, 400};

// Frames presented, each costing `ms`, or `above_ms` while the size is above `cliff` steps (0:
// no cliff); or, where `frames` is 0, the window resized to a range of sizes.
struct Span {
    int frames;
    float ms;
    int cliff = 0;
    float above_ms = 0.0f;
    int smallest = 0, largest = 0;
};
Span costs(int frames, float ms) { return {frames, ms}; }
// A machine whose cost more than doubles above 1280 x 960 (320 steps): 4 ms below, 12 ms above.
Span cliff(int frames) { return {frames, 4.0f, 320, 12.0f}; }
Span resize(int smallest, int largest) { return {0, 0.0f, 0, 0.0f, smallest, largest}; }

struct ControllerCase {
    const char* name;
    bool host_sizes;  // keeps to kHostSizes
    int box;          // steps
    std::vector<Span> spans;
    int steps, held;  // the size after them, and the frames a failed step up still holds off
};

TEST(SharpSizeController, EachRuleOnCostsWorkedOutByHand) {
    const ControllerCase cases[] = {
        {"within 1.08 budgets a frame is not over", false, 400, {costs(100, 10.7f)}, 400, 0},
        {"one frame over in three is noise", false, 400,
         {costs(1, 5), costs(1, 12), costs(2, 5), costs(1, 12), costs(2, 5), costs(1, 12)}, 400, 0},
        // 400 * sqrt(8 / 12) = 326.6
        {"two over in three: down by the cheaper of them to 0.80 of the budget", false, 400,
         {costs(1, 5), costs(1, 12), costs(1, 5), costs(1, 14)}, 326, 0},
        // Counted, the 30 ms frame and the next would take it to 326 * sqrt(8 / 12) = 266.
        {"the first frame at a new size is not counted, and the window starts afresh", false, 400,
         {costs(1, 5), costs(2, 12), costs(1, 30), costs(1, 12)}, 326, 0},
        {"1.5 budgets or more: straight to the smallest", false, 400, {costs(1, 5), costs(2, 15)}, 160, 0},
        // 400 * sqrt(8 / 14.9) = 293.1
        {"just under 1.5 budgets: by the cost", false, 400, {costs(1, 5), costs(2, 14.9f)}, 293, 0},
        // From 326: 326 * sqrt(8.8 / 4) = 483, but 326 * 1.15 = 374.9 at most.
        {"up after 15 frames at a size, by 1.15 at most", false, 400,
         {costs(1, 5), costs(2, 12), costs(1, 4), costs(15, 4)}, 374, 0},
        {"not after 14", false, 400, {costs(1, 5), costs(2, 12), costs(1, 4), costs(14, 4)}, 326, 0},
        // 326 * sqrt(8.8 / 7) = 365.5; by the 30 ms frame it would stay.
        {"up by the second costliest frame at the size: one stray slow frame is ignored", false, 400,
         {costs(1, 5), costs(2, 12), costs(1, 4), costs(7, 7), costs(1, 30), costs(7, 7)}, 365, 0},
        // 326 * sqrt(8.8 / 8.5) = 331.7: 5 steps, under 326 / 50.
        {"no step up by less than 1/50 of the size", false, 400,
         {costs(1, 5), costs(2, 12), costs(1, 4), costs(15, 8.5f)}, 326, 0},
        {"but the last step to the box, however small", false, 400,
         {costs(1, 5), costs(2, 12), resize(160, 330), costs(1, 4), costs(15, 8.5f)}, 330, 0},
        {"a window made smaller: at once to its box", false, 400, {costs(1, 5), resize(160, 300)}, 300, 0},
        {"a box smaller than the classic picture: the box is its own floor", false, 400,
         {costs(1, 5), resize(100, 100)}, 100, 0},
        // 296 * 1.15 = 340.4
        {"a window made larger: up by the rule as frames allow", false, 296,
         {costs(1, 4), costs(15, 4), resize(160, 400), costs(15, 4)}, 340, 0},
        // 400 * sqrt(8 / 12) = 326.6: 320 is the largest of the sizes at or below it.
        {"a host's sizes: down to the largest of them the cost allows", true, 400, {costs(1, 5), costs(2, 12)}, 320, 0},
        // 160 * sqrt(8.8 / 2) = 335.6 would allow 320.
        {"a host's sizes: up to the next of them only", true, 400,
         {costs(1, 5), costs(2, 20), costs(1, 2), costs(15, 2)}, 240, 0},
        // 320 * sqrt(8.8 / 7) = 358.8, short of 400.
        {"a host's sizes: up only where the cost there stays within the target", true, 400,
         {costs(1, 5), costs(2, 12), costs(1, 7), costs(15, 7)}, 320, 0},
        {"a host's sizes: a window made smaller, to the largest of them in its box", true, 400,
         {costs(1, 5), resize(160, 350)}, 320, 0},
        // On the cliff: 400 at first, down by 12 ms to 320 at frame 3; up to 400 after 15 frames
        // (frame 19), and at frames 21 and 22 over again: the step up failed.
        {"a step up undone within 60 frames holds the larger sizes off for 120 frames", true, 400, {cliff(22)}, 320,
         120},
        // The hold counts the frames after the first at the new size: frames 24 to 142.
        {"not tried again while the hold lasts", true, 400, {cliff(142)}, 320, 1},
        {"tried again when it ends", true, 400, {cliff(143)}, 400, 0},
        {"failed again: held off twice as long", true, 400, {cliff(146)}, 320, 240},
        // Failures at frames 22, 146, 390, 874, 1838 and 3762 (each the last plus its hold plus
        // 4): holds of 120, 240, 480, 960, 1920 and 1920 frames.
        {"the hold doubles up to 1920 frames and no further", true, 400, {cliff(3762)}, 320, 1920},
        // Tried again at frame 143 and kept past frame 204: the failures are forgotten; the cliff
        // then takes it down (not a failed step up: no hold), and the next failed step up holds
        // for 120 frames, not 240.
        {"a step up kept for over 60 frames forgets the failures before it", true, 400,
         {cliff(143), costs(62, 4), cliff(21)}, 320, 120},
    };
    for (const ControllerCase& k : cases) {
        Controller c;
        if (k.host_sizes) c.keep_to(kHostSizes, int(std::size(kHostSizes)));
        c.start(160, k.box, kTableBudget);
        for (const Span& s : k.spans) {
            if (s.frames == 0) c.set_range(s.smallest, s.largest);
            for (int f = 0; f < s.frames; ++f)
                c.frame(s.cliff != 0 && c.steps() > s.cliff ? s.above_ms : s.ms);
        }
        EXPECT_EQ(c.steps(), k.steps) << k.name;
        EXPECT_EQ(c.held_frames(), k.held) << k.name;
    }
}

constexpr float kBudget = 1000.0f / 60.0f;

// A frame's cost from a paced display's timestamps, at 60 Hz: intervals come in whole refreshes
// (16.7 ms kept, 33.3 ms one missed), with up to 8 % of jitter that is no miss.
TEST(SharpSizeRules, AMissedRefreshCostsTheIntervalUnlessTheDrawingItselfOverran) {
    const float refresh = kBudget, missed = 2.0f * kBudget;
    struct Case {
        const char* what;
        float drawing, interval, cost;
        bool over;  // what the controller makes of it: a frame over budget
    };
    for (const Case& c : std::vector<Case>{
             {"kept, with room", 9.0f, refresh, 9.0f, false},
             {"kept, late by jitter only", 9.0f, 1.07f * refresh, 9.0f, false},
             {"missed while its drawing fitted", 9.0f, missed, missed, true},
             {"missed by its own drawing", 24.0f, missed, 24.0f, true},
             {"drawing measured past the next frame's start", 40.0f, missed, 40.0f, true},
             {"no interval known", 12.0f, 0.0f, 12.0f, false},
             {"no interval known, overran", 24.0f, 0.0f, 24.0f, true},
         }) {
        const float cost = picture_size::frame_cost(c.drawing, c.interval, kBudget);
        EXPECT_FLOAT_EQ(cost, c.cost) << c.what;
        EXPECT_EQ(cost > Controller::kOverFactor * kBudget, c.over) << c.what;
    }
}

struct Machine {
    const char* name;
    double fixed_ms, per_megapixel_ms;
    int box;  // steps
    double cost(int steps) const { return fixed_ms + per_megapixel_ms * 12.0 * steps * steps / 1e6; }
    // The largest size whose cost is at most `share` of the budget, at least the floor.
    int largest_within(double share) const {
        int s = picture_size::floor_steps(box);
        for (int k = s; k <= box; ++k)
            if (cost(k) <= share * kBudget) s = k;
        return s;
    }
};

// Frame costs of a machine: the model's, times noise of +-10 %, and every 97th frame three times
// as long (another program took the processor).
struct Frames {
    std::mt19937 generator{20261211};
    std::uniform_real_distribution<double> noise{0.9, 1.1};
    int n = 0;
    float next(const Machine& m, int steps, double factor = 1.0) {
        const double spike = ++n % 97 == 0 ? 3.0 : 1.0;
        return float(m.cost(steps) * factor * noise(generator) * spike);
    }
};

const Machine kMachines[] = {
    // Measured on llvmpipe with two cores, 1920 x 1080 full screen: 640 x 480 at 10.5 ms a frame,
    // 1440 x 1080 at 17.9 ms.
    {"llvmpipe 1080p", 8.7, 5.93, 360},
    // The same at 3840 x 2160: the 2880 x 2160 box at 131 ms a frame.
    {"llvmpipe 4K", 3.0, 20.5, 720},
    {"fast GPU 4K", 2.0, 1.0, 720},
    {"slower than the floor", 20.0, 5.0, 360},
    {"small window", 4.0, 30.0, 120},
};

// 20 s of frames from a controller started at the box, each frame costing what cost_of says for
// the size it is drawn at: of the frames after the first second, how many were over budget and
// the median size.
struct TwentySeconds {
    int over = 0, frames = 0, median = 0;
};
template <typename Cost>
TwentySeconds play_twenty_seconds(int box, Cost cost_of) {
    Controller c;
    c.start(picture_size::floor_steps(box), box, kBudget);
    TwentySeconds run;
    std::vector<int> sizes;
    for (double ms = 0.0; ms < 20000.0;) {
        const int steps = c.steps();
        const float cost = cost_of(steps);
        ms += cost;
        c.frame(cost);
        if (ms < 1000.0) continue;
        ++run.frames;
        sizes.push_back(steps);
        if (cost > Controller::kOverFactor * kBudget) ++run.over;
    }
    std::sort(sizes.begin(), sizes.end());
    run.median = sizes[sizes.size() / 2];
    return run;
}

TEST(SharpSizeController, SettlesWithinASecondAtTheLargestSizeThatKeepsTheBudgetAndStays) {
    for (const Machine& m : kMachines) {
        Controller c;
        c.start(picture_size::floor_steps(m.box), m.box, kBudget);
        Frames frames;
        const int best = m.largest_within(1.0);
        const int low = m.largest_within(0.75);
        double ms = 0.0;
        int settled = -1, changes_after = 0, reversals = 0, last_direction = 0;
        while (ms < 20000.0) {
            const int before = c.steps();
            const float cost = frames.next(m, before);
            ms += cost;
            const int after = c.frame(cost);
            if (ms >= 1000.0 && settled < 0) {
                settled = after;
                std::printf("%-22s settled at %4d x %4d after 1 s (largest in budget %d x %d, 75 %%: %d x %d)\n", m.name,
                            4 * after, 3 * after, 4 * best, 3 * best, 4 * low, 3 * low);
            }
            if (settled >= 0) {
                EXPECT_GE(after, low) << m.name << " at " << ms << " ms";
                EXPECT_LE(after, best) << m.name << " at " << ms << " ms";
                if (after != before) {
                    ++changes_after;
                    const int direction = after > before ? 1 : -1;
                    if (last_direction != 0 && direction != last_direction) ++reversals;
                    last_direction = direction;
                }
            }
        }
        std::printf("%-22s %d changes of size in the 19 s after\n", m.name, changes_after);
        EXPECT_EQ(reversals, 0) << m.name << ": the size went back and forth";
        EXPECT_LE(changes_after, 3) << m.name;
    }
}

// Each machine at its box with costs well inside the budget, 0.65 of it (its model's scaled to
// that), until they double: over the budget but under the panic factor (1.3 budgets, 1.43 at most
// with the noise). Within three frames the size comes down by the 0.80 rule: to the largest size
// at which the cheaper of the frames over, taken as proportional to the pixels, costs at most
// 0.80 of the budget. The controller may go as low as the smallest box, so that no floor stops
// the step. (Whether the frames then fit depends on how much of their cost is fixed; where they
// do not, the next frames over take the size down again.)
TEST(SharpSizeController, ComesDownWithinThreeFramesWhenTheCostDoubles) {
    constexpr double kBefore = 0.65;
    unsigned seed = 20261213;
    for (const Machine& m : kMachines) {
        const double scale = kBefore * kBudget / m.cost(m.box);
        Controller c;
        c.start(picture_size::kMinBoxSteps, m.box, kBudget);
        Frames frames;
        frames.generator.seed(++seed);  // noise of its own for each machine
        float last[3] = {};  // the costs of the last three frames, oldest first
        const auto present = [&](double factor) {
            const float cost = frames.next(m, c.steps(), factor);
            last[0] = last[1];
            last[1] = last[2];
            last[2] = cost;
            c.frame(cost);
            return cost;
        };
        for (double ms = 0.0; ms < 3000.0;) ms += present(scale);
        ASSERT_EQ(c.steps(), m.box) << m.name << ": the costs before the change fit the box";
        for (int k = 0; k < 3 && c.steps() == m.box; ++k) present(2.0 * scale);
        ASSERT_LT(c.steps(), m.box) << m.name << ": still at the box three frames after the costs doubled";
        double least_over = std::numeric_limits<double>::infinity();
        for (float cost : last)
            if (cost > 1.08 * kBudget) least_over = std::min(least_over, double(cost));
        ASSERT_LT(least_over, 1.5 * kBudget) << m.name << ": the panic factor, not the step down, would apply";
        const auto cost_at = [&](int steps) { return least_over * steps * steps / (double(m.box) * m.box); };
        EXPECT_LE(cost_at(c.steps()), 0.80 * kBudget) << m.name << ": down to " << c.steps() << " steps";
        EXPECT_GT(cost_at(c.steps() + 1), 0.80 * kBudget) << m.name << ": down to " << c.steps() << " steps";
        std::printf("%-22s from %d x %d down to %d x %d (frames over from %.1f ms)\n", m.name, 4 * m.box, 3 * m.box,
                    4 * c.steps(), 3 * c.steps(), least_over);
    }
}

// Live costs need not follow the pixels: here a picture larger than 1200 x 900 costs more than
// twice as much (as when a target no longer fits a cache), so every step up past it fails. Each
// failed try costs two frames over budget before the size comes down; tried again every 18
// frames or so, that is about one frame in ten over, a jerk several times a second.
TEST(SharpSizeController, AStepUpThatFailsIsTriedAgainLessAndLessOften) {
    constexpr int kCliff = 300;
    const Machine below = {"below the cliff", 9.0, 0.0, 360};
    const Machine above = {"above the cliff", 22.0, 0.0, 360};
    Frames frames;
    const TwentySeconds run = play_twenty_seconds(below.box, [&](int steps) {
        return frames.next(steps > kCliff ? above : below, steps);
    });
    std::printf("%d of %d frames over budget, median size %d x %d\n", run.over, run.frames, 4 * run.median,
                3 * run.median);
    // One frame in a hundred: the 99th percentile within the budget, the spikes of 1 in 97 aside.
    EXPECT_LE(run.over, run.frames / 100 + run.frames / 97);
    // And held off only just below the cliff: 0.8 of the largest area in budget at least.
    EXPECT_GE(double(run.median) * run.median, 0.8 * kCliff * kCliff);
}

// Live frame times on a shared machine spread far more than +-10 %: classic's 99th percentile was
// 1.5 times its median there. Here each frame costs the model's 0.8 to 1.45 times, evenly (mean
// 1.125): at a size whose mean cost is the up target, 0.88 of the budget, a frame is over the
// budget and its 8 % margin when it costs over 1.38 times the model, about one frame in nine.
// Frames over budget
// must stay rare (the size's worst frames fit), and the size must not fall far below the
// largest one whose costliest frames keep the budget.
TEST(SharpSizeController, FramesThatSpreadWidelyKeepTheBudgetAtTheirWorst) {
    const Machine m = {"llvmpipe 1080p, shared", 8.7, 5.93, 360};
    constexpr double kLeast = 0.8, kMost = 1.45;
    std::mt19937 generator{20261212};
    std::uniform_real_distribution<double> spread{kLeast, kMost};
    const TwentySeconds run =
        play_twenty_seconds(m.box, [&](int steps) { return float(m.cost(steps) * spread(generator)); });
    const int worst_fits = m.largest_within(1.0 / kMost);
    std::printf("%d of %d frames over budget, median size %d x %d (worst frame in budget up to %d x %d)\n",
                run.over, run.frames, 4 * run.median, 3 * run.median, 4 * worst_fits, 3 * worst_fits);
    EXPECT_LE(run.over, run.frames / 50);
    EXPECT_GE(double(run.median) * run.median, 0.8 * worst_fits * worst_fits);
}

TEST(SharpSizeController, FastMachineStaysAtTheBoxEveryFrame) {
    const Machine fast = {"fast", 1.0, 0.5, 720};
    Controller c;
    c.start(picture_size::floor_steps(fast.box), fast.box, kBudget);
    Frames frames;
    for (int k = 0; k < 2000; ++k) ASSERT_EQ(c.frame(frames.next(fast, c.steps())), 720) << "frame " << k;
}

// Where only some sizes can be drawn (the browser's baked caption widths), every size taken is
// one of them, the size never goes back and forth, and after a second it is the largest of them
// that keeps the budget or the one below it.
TEST(SharpSizeController, KeepsToTheSizesAHostCanDraw) {
    const auto& kRungs = test_support::kBakedSteps.steps;
    for (Machine m : kMachines) {
        int box = kRungs[0];
        for (int r : kRungs)
            if (r <= m.box) box = r;
        m.box = box;
        int best = kRungs[0], below_best = kRungs[0];
        for (int r : kRungs)
            if (r <= box && m.cost(r) <= kBudget) below_best = best, best = r;
        Controller c;
        c.keep_to(kRungs, int(std::size(kRungs)));
        c.start(picture_size::floor_steps(box), box, kBudget);
        Frames frames;
        int reversals = 0, last_direction = 0;
        for (double ms = 0.0; ms < 20000.0;) {
            const int before = c.steps();
            const float cost = frames.next(m, before);
            ms += cost;
            const int after = c.frame(cost);
            ASSERT_NE(std::find(std::begin(kRungs), std::end(kRungs), after), std::end(kRungs))
                << m.name << ": " << 4 * after << " x " << 3 * after << " at " << ms << " ms";
            if (ms >= 1000.0) {
                EXPECT_LE(after, best) << m.name << " at " << ms << " ms";
                EXPECT_GE(after, below_best) << m.name << " at " << ms << " ms";
            }
            if (after != before) {
                const int direction = after > before ? 1 : -1;
                if (last_direction != 0 && direction != last_direction) ++reversals;
                last_direction = direction;
            }
        }
        std::printf("%-22s in a %d-wide box: at %d x %d (largest in budget %d wide)\n", m.name, 4 * box, 4 * c.steps(),
                    3 * c.steps(), 4 * best);
        EXPECT_EQ(reversals, 0) << m.name << ": the size went back and forth";
    }
}

}  // namespace
