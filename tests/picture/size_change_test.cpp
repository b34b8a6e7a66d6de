// Changes of the picture's size while the demo runs, as the adaptive sharp picture makes them:
// the demo drawn at a fixed 1280 x 960 and, in another process, the same frames with the size
// forced to other sizes at moments with trails, a gap the fade alone darkens, and a caption.
// After each change no frame is black and the frames match the fixed run's once both are
// box-filtered to 640 x 480. The time each change took is printed (the caption glyphs for the
// new size are made later, when a caption is next drawn: not in that time).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "platform/headless/headless.h"
#include "tests/support/headless_demo.h"

namespace {

using Frame = std::vector<uint8_t>;  // RGBA, rows bottom-up

constexpr int kFixedWidth = 1280;
constexpr int kFixedHeight = 960;
constexpr uint32_t kStepMs = 20;
constexpr uint32_t kRunUpMs = 400;
constexpr uint32_t kAfterMs = 200;

struct Change {
    uint32_t t;  // the first frame drawn at the new size
    int width, height;
};

// Down and up again in the second zoom's trails and over the cube swarm, to the classic size in
// the swarm's gap (only the fade darkens the picture there), and in the last caption. Each
// change is drawn after 400 ms of frames at the size before it.
const std::vector<Change> kChanges = {
    {23400, 960, 720}, {24200, 1120, 840}, {52400, 640, 480}, {53000, 1280, 960}, {61000, 800, 600},
    {68200, 1040, 780},
};

// The picture averaged over the part of it that each pixel of a 640 x 480 picture covers, each
// source pixel weighted by how much of it lies in that part (one axis, then the other).
Frame box_filter(const uint8_t* rgba, int width, int height) {
    const auto weights = [](int from, int to, int i, std::vector<std::pair<int, double>>& w) {
        w.clear();
        const double a = double(i) * from / to, b = double(i + 1) * from / to;
        for (int s = int(a); s < b && s < from; ++s) {
            const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
            if (cover > 0) w.push_back({s, cover / (b - a)});
        }
    };
    std::vector<double> rows(size_t(640) * height * 4);
    std::vector<std::pair<int, double>> w;
    for (int x = 0; x < 640; ++x) {
        weights(width, 640, x, w);
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (const auto& [s, k] : w) v += k * rgba[(size_t(y) * width + size_t(s)) * 4 + c];
                rows[(size_t(y) * 640 + size_t(x)) * 4 + c] = v;
            }
    }
    Frame out(640 * 480 * 4);
    for (int y = 0; y < 480; ++y) {
        weights(height, 480, y, w);
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (const auto& [s, k] : w) v += k * rows[(size_t(s) * 640 + size_t(x)) * 4 + c];
                out[(size_t(y) * 640 + size_t(x)) * 4 + c] = uint8_t(std::lrint(std::min(v, 255.0)));
            }
    }
    return out;
}

// The frames every 20 ms around each change (one size throughout unless `change`), in a
// process of its own; those from the change on come back box-filtered.
std::vector<Frame> run(bool change, std::vector<double>* change_ms) {
    std::vector<uint32_t> kept;
    for (const Change& c : kChanges)
        for (uint32_t t = c.t; t <= c.t + kAfterMs; t += kStepMs) kept.push_back(t);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        headless::set_picture_size(kFixedWidth, kFixedHeight);
        test_support::start_headless_demo();
        std::vector<uint8_t> picture(size_t(kFixedWidth) * kFixedHeight * 4);
        std::vector<double> took;
        for (size_t i = 0; i < kChanges.size(); ++i) {
            const Change& c = kChanges[i];
            for (uint32_t t = c.t - kRunUpMs; t <= c.t + kAfterMs; t += kStepMs) {
                if (change && t == c.t) {
                    // Timed alone: the frames before are finished first, the change's own GPU
                    // work (the picture scaled into the new size) within.
                    glFinish();
                    const auto begin = std::chrono::steady_clock::now();
                    if (!headless::set_picture_size(c.width, c.height)) _exit(5);
                    glFinish();
                    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
                }
                test_support::render_at(t);
                if (t < c.t) continue;
                headless::read_pixels(picture.data());
                const Frame out = box_filter(picture.data(), headless::picture_width(), headless::picture_height());
                if (write(fds[1], out.data(), out.size()) != ssize_t(out.size())) _exit(3);
            }
        }
        for (double ms : took)
            if (write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "rb");
    std::vector<Frame> frames;
    for (size_t k = 0; k < kept.size(); ++k) {
        Frame f(640 * 480 * 4);
        if (std::fread(f.data(), 1, f.size(), in) != f.size()) break;
        frames.push_back(std::move(f));
    }
    if (change) {
        double ms = 0;
        while (std::fread(&ms, sizeof ms, 1, in) == 1) change_ms->push_back(ms);
    }
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run ended with status " << status;
    EXPECT_EQ(frames.size(), kept.size());
    frames.resize(kept.size(), Frame(640 * 480 * 4));
    return frames;
}

double mean_level(const Frame& f) {
    double sum = 0;
    for (size_t i = 0; i < f.size(); i += 4) sum += f[i] + f[i + 1] + f[i + 2];
    return sum / (f.size() / 4 * 3);
}

TEST(PictureSizeChange, NoFrameIsBlackAndTheFramesAfterMatchAFixedSizeRun) {
    std::vector<double> change_ms;
    const std::vector<Frame> fixed = run(false, nullptr);
    const std::vector<Frame> changed = run(true, &change_ms);
    size_t k = 0;
    for (size_t i = 0; i < kChanges.size(); ++i) {
        const Change& c = kChanges[i];
        double lowest = 1.0;
        for (uint32_t t = c.t; t <= c.t + kAfterMs; t += kStepMs, ++k) {
            const double r = test_support::correlation(fixed[k], changed[k]);
            lowest = std::min(lowest, r);
            const double level = mean_level(fixed[k]);
            ASSERT_GT(level, 2.0) << "t=" << t << ": the fixed run's frame is itself black";
            EXPECT_GT(mean_level(changed[k]), 0.8 * level) << "t=" << t << " after the change to " << c.width << "x"
                                                           << c.height;
            EXPECT_GE(r, 0.97) << "t=" << t << " after the change to " << c.width << "x" << c.height;
            if (t == c.t) {
                test_support::save_png("size_change_" + std::to_string(t) + "_fixed", fixed[k].data());
                test_support::save_png("size_change_" + std::to_string(t) + "_changed", changed[k].data());
            }
        }
        std::printf("t=%u: to %dx%d in %.1f ms; lowest correlation over the next %u ms %.4f\n", c.t, c.width, c.height,
                    i < change_ms.size() ? change_ms[i] : -1.0, kAfterMs, lowest);
    }
}

}  // namespace
