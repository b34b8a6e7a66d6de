// Headless frame times of each scene at fixed picture sizes from 640 x 480 up to a box, and the
// sizes the adaptive sharp picture's controller chooses for the same frames: for each scene the
// largest fixed size whose 99th-percentile frame time keeps the budget, beside the median and
// smallest size the controller settled at. Each frame is waited for (glFinish) and timed, as the
// present-to-present time of a player with nothing else to wait for. Prints figures; never
// fails on a time.
//
// Usage: bench_sizes [--box WxH, default 1440x1080] [seconds per scene and size, default 2]
// [budget in ms, default 16.7].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/picture_size.h"
#include "platform/gl.h"
#include "platform/headless/headless.h"
#include "runtime/runtime.h"
#include "runtime/timeline.h"

namespace {

using clock_type = std::chrono::steady_clock;

float quantile(std::vector<float> v, double q) {
    if (v.empty()) return 0.0f;
    std::sort(v.begin(), v.end());
    const size_t rank = std::min(v.size() - 1, size_t(q * double(v.size())));
    return v[rank];
}

// Frames 10 ms apart inside the window, back to its first frame when they reach its end; the
// size for each frame from `choose` (given the last frame's cost), frame times collected.
template <typename Choose>
std::vector<float> play(const TimedWindow& scene, double seconds, Choose choose, std::vector<int>* steps_used) {
    const uint32_t first = uint32_t(scene.span.after) + 10;
    uint32_t t = first;
    std::vector<float> costs;
    float last = 0.0f;
    auto previous = clock_type::now();
    for (double elapsed = 0.0; elapsed < seconds;) {
        const int steps = choose(last);
        if (headless::picture_height() != 3 * steps) headless::set_picture_size(4 * steps, 3 * steps);
        render_frame(t);
        glFinish();
        const auto now = clock_type::now();
        last = std::chrono::duration<float, std::milli>(now - previous).count();
        previous = now;
        elapsed += double(last) / 1000.0;
        costs.push_back(last);
        if (steps_used != nullptr) steps_used->push_back(steps);
        t += 10;
        if (t >= scene.span.before) t = first;
    }
    return costs;
}

}  // namespace

int main(int argc, char** argv) {
    int box_w = 1440, box_h = 1080;
    if (argc > 2 && std::strcmp(argv[1], "--box") == 0 && std::sscanf(argv[2], "%dx%d", &box_w, &box_h) == 2) {
        argc -= 2;
        argv += 2;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const float budget = argc > 2 ? float(std::atof(argv[2])) : 1000.0f / 60.0f;
    const int box = picture_size::box_steps(box_w, box_h);
    const int floor = picture_size::floor_steps(box);
    headless::set_picture_size(4 * box, 3 * box);  // the target allocated once at the box
    start_up();

    // Eight sizes from the floor to the box, evenly in steps.
    std::vector<int> sizes;
    for (int k = 0; k <= 7; ++k) sizes.push_back(floor + (box - floor) * k / 7);

    std::printf("budget %.1f ms, box %dx%d; 99th percentile / median frame time (ms) at each fixed size\n",
                double(budget), 4 * box, 3 * box);
    std::printf("%-18s", "scene");
    for (int s : sizes) std::printf(" %11dx%-4d", 4 * s, 3 * s);
    std::printf(" %12s %22s\n", "largest fit", "controller median/min");
    for (const TimedWindow& scene : kTimedWindows) {
        std::printf("%-18s", scene.name);
        int fit = 0;
        for (int s : sizes) {
            const std::vector<float> costs = play(scene, seconds, [s](float) { return s; }, nullptr);
            const float p99 = quantile(costs, 0.99);
            if (p99 <= budget) fit = s;
            std::printf(" %8.1f/%-7.1f", double(p99), double(quantile(costs, 0.5)));
            std::fflush(stdout);
        }
        picture_size::Controller controller;
        controller.start(floor, box, budget);
        std::vector<int> used;
        const std::vector<float> costs =
            play(scene, 2 * seconds, [&controller](float cost) { return cost > 0.0f ? controller.frame(cost) : controller.steps(); }, &used);
        // The controller's sizes once it has had a second to settle.
        std::vector<int> settled;
        double ms = 0.0;
        for (size_t i = 0; i < used.size(); ++i) {
            ms += double(costs[i]);
            if (ms > 1000.0) settled.push_back(used[i]);
        }
        if (settled.empty()) settled = used;
        const int median = int(quantile(std::vector<float>(settled.begin(), settled.end()), 0.5));
        const int smallest = *std::min_element(settled.begin(), settled.end());
        if (fit > 0)
            std::printf(" %7dx%-4d", 4 * fit, 3 * fit);
        else
            std::printf(" %12s", "none");
        std::printf(" %10dx%d / %dx%d\n", 4 * median, 3 * median, 4 * smallest, 3 * smallest);
    }
    return 0;
}
