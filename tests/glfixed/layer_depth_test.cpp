// Triangles at one depth, depth-tested, on the fixed-function layer: GL's depth test (less)
// keeps the first fragment at each pixel, so the picture must be the one that the same triangles
// give drawn in reverse order with the depth test off, the last drawn showing. Large triangles
// that overlap many times over, as the caption strokes do, which the layer draws tile by tile
// (its counter says it did); each test starts the demo on the layer in its own process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/gl.h"
#include "platform/glfixed/glfixed.h"
#include "tests/support/headless_demo.h"

namespace {

constexpr int kTriangles = 64;

struct Corner {
    float x, y;
};

// Corners spread over 1.6 times the view each way, from a fixed generator: most triangles are
// larger than the view, some smaller, and a pixel lies under a dozen of them.
std::vector<Corner> corners() {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 3.2f - 1.6f;
    };
    std::vector<Corner> out(3 * kTriangles);
    for (Corner& c : out) c = {next(), next()};
    return out;
}

void draw_triangle(const std::vector<Corner>& c, int i, float z) {
    // A colour of its own, exact in 8 bits.
    glColor4f(float(4 * i + 3) / 255.0f, float(255 - 3 * i) / 255.0f, float(i % 2) * 128.0f / 255.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) glVertex3f(c[size_t(3 * i + k)].x, c[size_t(3 * i + k)].y, z);
    glEnd();
}

std::vector<uint8_t> picture_of(bool depth_tested, float z) {
    const std::vector<Corner> c = corners();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (depth_tested) {
        glEnable(GL_DEPTH_TEST);
        for (int i = 0; i < kTriangles; ++i) draw_triangle(c, i, z);
    } else {
        glDisable(GL_DEPTH_TEST);
        for (int i = kTriangles - 1; i >= 0; --i) draw_triangle(c, i, z);
    }
    const uint8_t* p = test_support::read_picture();
    return {p, p + size_t(test_support::kPictureWidth) * test_support::kPictureHeight * 4};
}

void start_flat_on_layer() {
    setenv("DEMO_GL", "layer", 1);
    test_support::start_headless_demo();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();  // object coordinates are clip coordinates
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

TEST(LayerDepth, AtOneDepthTheFirstTriangleAtEachPixelStays) {
    start_flat_on_layer();
    // The middle of the depth range, and the near end, where the demo's strokes lie.
    for (const float z : {0.0f, -0.999f}) {
        const unsigned long tiled_before = glfixed::stats().tiled_draws;
        const std::vector<uint8_t> tested = picture_of(true, z);
        EXPECT_EQ(glfixed::stats().tiled_draws, tiled_before + 1) << "the batch drawn in one piece at z " << z;
        const std::vector<uint8_t> painted = picture_of(false, z);
        int differ = 0;
        std::set<uint32_t> colours;
        for (size_t p = 0; p < tested.size(); p += 4) {
            if (tested[p] != painted[p] || tested[p + 1] != painted[p + 1] || tested[p + 2] != painted[p + 2]) ++differ;
            colours.insert(uint32_t(tested[p]) << 16 | uint32_t(tested[p + 1]) << 8 | tested[p + 2]);
        }
        EXPECT_EQ(differ, 0) << "pixels where a later triangle shows or none does, at z " << z;
        EXPECT_GT(colours.size(), 20u) << "triangles seen at z " << z;
        if (differ != 0) test_support::save_png("layer_depth_tested", tested.data());
    }
}
