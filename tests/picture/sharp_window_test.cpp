// The sharp picture on the running program when the window is not what it was: the picture
// fixed at the whole box follows every resize, and the adaptive picture's first frame is drawn at
// a size the host can draw. Each case runs the demo on the headless backend in a child process of
// its own and sends back the sizes drawn; the expected sizes are worked out here, from the 4:3
// fit in whole steps of 4 x 3 pixels and from the browser's baked widths.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/common/picture_size.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/web/baked_font.h"
#include "tests/picture/baked_steps.h"
#include "tests/support/headless_demo.h"

namespace {

using picture_size::Size;

constexpr float kBudgetMs = 1000.0f / 60.0f;

// Runs `body` in a child process with the demo not yet started; it returns the sizes it saw,
// which come back here.
std::vector<Size> sizes_from_child(std::vector<Size> (*body)()) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        for (const Size& s : body())
            if (write(fds[1], &s, sizeof s) != ssize_t(sizeof s)) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "rb");
    std::vector<Size> sizes;
    Size s{};
    while (std::fread(&s, sizeof s, 1, in) == 1) sizes.push_back(s);
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    return sizes;
}

// The largest 4:3 picture in whole steps of 4 x 3 that fits the window, counted up step by step.
Size box_by_steps(int window_width, int window_height) {
    int k = 0;
    while (4 * (k + 1) <= window_width && 3 * (k + 1) <= window_height) ++k;
    return {4 * k, 3 * k};
}

struct Window {
    int width, height;
};

// Started in a 1000 x 750 window, which is also the largest foreseen; then larger than that (a
// new target), smaller, with a width and a height that are not whole steps, and back.
const Window kStart = {1000, 750};
const Window kResized[] = {{1920, 1080}, {800, 600}, {701, 999}, {1003, 752}, {1000, 750}};

std::vector<Size> full_picture_through_resizes() {
    headless::set_picture_size(kStart.width, kStart.height);  // a sharp picture fixed at its box
    test_support::start_headless_demo();
    std::vector<Size> sizes = {picture_size::current()};
    uint32_t t = 20000;
    for (const Window& w : kResized) {
        if (!picture_size::presented(w.width, w.height, kBudgetMs / 2, true)) _exit(5);
        test_support::render_at(t += 20);
        sizes.push_back({headless::picture_width(), headless::picture_height()});
    }
    return sizes;
}

TEST(SharpWindow, TheFullPictureFollowsTheWindowToEachNewBox) {
    const std::vector<Size> sizes = sizes_from_child(full_picture_through_resizes);
    ASSERT_EQ(sizes.size(), std::size(kResized) + 1);
    EXPECT_EQ(sizes[0].width, 1000);
    EXPECT_EQ(sizes[0].height, 750);
    for (size_t i = 0; i < std::size(kResized); ++i) {
        const Window& w = kResized[i];
        const Size box = box_by_steps(w.width, w.height);
        EXPECT_EQ(sizes[i + 1].width, box.width) << "in a " << w.width << " x " << w.height << " window";
        EXPECT_EQ(sizes[i + 1].height, box.height) << "in a " << w.width << " x " << w.height << " window";
    }
}


// A 1100 x 825 box lies between two baked widths.
const Window kBetweenBakedWidths = {1100, 825};

std::vector<Size> adaptive_first_frame() {
    test_support::start_headless_demo();
    picture_size::keep_to(test_support::kBakedSteps.steps, test_support::kBakedCount);
    if (!picture_size::start(picture_size::Sharpness::adaptive, kBetweenBakedWidths.width, kBetweenBakedWidths.height,
                             kBetweenBakedWidths.width, kBetweenBakedWidths.height, kBudgetMs))
        _exit(5);
    const Size first = picture_size::current();
    test_support::render_at(20000);
    if (!picture_size::presented(kBetweenBakedWidths.width, kBetweenBakedWidths.height, kBudgetMs / 2, true)) _exit(5);
    return {first, picture_size::current()};
}

// The first frame is drawn at the size of the frames after it: the largest baked width in the box,
// not the box (for which the browser has no caption glyphs).
TEST(SharpWindow, TheAdaptivePictureStartsAtTheLargestSizeTheHostCanDrawInTheBox) {
    int widest = platform::kPictureWidth;
    for (int w : baked_font::kSharpWidths)
        if (w <= kBetweenBakedWidths.width && w * 3 / 4 <= kBetweenBakedWidths.height) widest = w;
    ASSERT_LT(widest, kBetweenBakedWidths.width) << "the box must lie between baked widths";
    const std::vector<Size> sizes = sizes_from_child(adaptive_first_frame);
    ASSERT_EQ(sizes.size(), 2u);
    for (const Size& s : sizes) {
        EXPECT_EQ(s.width, widest);
        EXPECT_EQ(s.height, widest * 3 / 4);
    }
}

}  // namespace
