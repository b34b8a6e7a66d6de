// The player's frame statistics: median and 99th percentile by nearest rank, read at the middle
// of the histogram bin that holds the rank (0.05 ms bins below 50 ms, 1 ms bins to 1,050 ms, one
// bin beyond whose value is its lower end), against frame times worked out by hand; frames
// grouped by the scene's name, the between-scene frames apart, all of them in the whole run; a
// presented frame timed by the stamp its backend gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/frame_stats.h"

namespace {

struct Frames {
    const char* scene;  // group name; "between scenes" is fed as a frame of no scene
    std::vector<std::pair<float, int>> times;  // frame time in ms, how many such frames
    float median, p99;
    double frames_per_second;
};

// Every time sits well inside its bin (10.01 ms is bin 200.2 -> 200), clear of float rounding
// at a bin's edge. Ranks: ceil(q x n), at least 1.
const Frames kCases[] = {
    // 60 Hz with two stalls, 100 frames. Median rank 50 and 99th rank 99: both fall on 16.61
    // (bin 332, middle 16.625) and 33.37 (bin 667, middle 33.375); rank 100 would be 60.2
    // (coarse bin 50 + 10, middle 60.5). Rate: 100 x 1000 / (98 x 16.61 + 33.37 + 60.2) ms.
    {"steady", {{16.61f, 98}, {33.37f, 1}, {60.2f, 1}}, 16.625f, 33.375f, 100000.0 / 1721.35},
    // Four frames, given out of order. Median rank ceil(2) = 2: 20.01 (middle 20.025); 99th
    // rank ceil(3.96) = 4: 40.01 (middle 40.025).
    {"four", {{30.01f, 1}, {10.01f, 1}, {40.01f, 1}, {20.01f, 1}}, 20.025f, 40.025f, 4000.0 / 100.04},
    // Three frames: 50 ms opens the coarse bins (middle 50.5) and is rank ceil(1.5) = 2; 1,100 ms
    // is past the last coarse bin, reported as 1,050, and rank ceil(2.97) = 3.
    {"stalls", {{5.01f, 1}, {50.0f, 1}, {1100.0f, 1}}, 50.5f, 1050.0f, 3000.0 / 1155.01},
    // A single frame is both ranks: 12.34 is bin 246.8 -> 246, middle 12.325.
    {"between scenes", {{12.34f, 1}}, 12.325f, 12.325f, 1000.0 / 12.34},
};

}  // namespace

TEST(FrameStats, MedianAnd99thPercentileByNearestRankAtTheBinMiddle) {
    for (const Frames& run : kCases) {
        const bool between = std::string(run.scene) == "between scenes";
        // The name as a copy: frames are grouped by the name's letters, not its address.
        const std::string name = run.scene;
        for (const auto& [ms, count] : run.times)
            for (int i = 0; i < count; ++i) frame_stats::add(between ? nullptr : (i % 2 ? name.c_str() : run.scene), ms);
    }
    for (const Frames& run : kCases) {
        SCOPED_TRACE(run.scene);
        int frames = 0;
        for (const auto& time : run.times) frames += time.second;
        const frame_stats::Figures f = frame_stats::figures(run.scene);
        EXPECT_EQ(f.frames, uint32_t(frames));
        EXPECT_NEAR(f.median_ms, run.median, 1e-4);
        EXPECT_NEAR(f.p99_ms, run.p99, 1e-4);
        EXPECT_NEAR(f.frames_per_second, run.frames_per_second, 1e-3 * run.frames_per_second);
    }
    // All 108 frames, sorted: 5.01, 10.01, 12.34, 16.61 x 98 (ranks 4 to 101), 20.01, 30.01, 33.37,
    // 40.01, 50, 60.2 (rank 107), 1100. Median rank 54: 16.625; 99th rank ceil(106.92) = 107:
    // 60.5.
    const frame_stats::Figures whole = frame_stats::figures("whole run");
    EXPECT_EQ(whole.frames, 108u);
    EXPECT_NEAR(whole.median_ms, 16.625f, 1e-4);
    EXPECT_NEAR(whole.p99_ms, 60.5f, 1e-4);
    EXPECT_EQ(frame_stats::figures("no such scene").frames, 0u);
}

TEST(FrameStats, PictureSizesPerSceneMedianSmallestAndChanges) {
    // Before any size is said, frames are the classic 640 x 480.
    frame_stats::add("classic", 16.0f);
    // "sharp": heights 1080, 1080, 1080, 900, 900; sorted 900, 900, 1080, 1080, 1080, the median
    // rank ceil(5 / 2) = 3 is 1080. "dipped": 480 once among 1080s.
    frame_stats::drawn_at(1440, 1080);
    for (int i = 0; i < 3; ++i) frame_stats::add("sharp", 16.0f);
    frame_stats::drawn_at(1200, 900);
    for (int i = 0; i < 2; ++i) frame_stats::add("sharp", 30.0f);
    frame_stats::drawn_at(640, 480);
    frame_stats::add("dipped", 40.0f);
    frame_stats::drawn_at(1440, 1080);
    for (int i = 0; i < 2; ++i) frame_stats::add("dipped", 16.0f);
    struct Expected {
        const char* group;
        int median_w, median_h, smallest_w, smallest_h;
        uint32_t changes;
    };
    // The whole run, 9 frames: 480, 480, 900, 900, 1080 x 5; rank 5 is 1080. A change is counted
    // on the first frame at a new size, in the scene that frame shows: 480 -> 1080 and 1080 -> 900
    // in "sharp", 900 -> 480 and 480 -> 1080 in "dipped"; the very first frame is none.
    for (const Expected& e :
         {Expected{"classic", 640, 480, 640, 480, 0}, Expected{"sharp", 1440, 1080, 1200, 900, 2},
          Expected{"dipped", 1440, 1080, 640, 480, 2}, Expected{"whole run", 1440, 1080, 640, 480, 4}}) {
        SCOPED_TRACE(e.group);
        const frame_stats::Figures f = frame_stats::figures(e.group);
        EXPECT_EQ(f.median_picture.width, e.median_w);
        EXPECT_EQ(f.median_picture.height, e.median_h);
        EXPECT_EQ(f.smallest_picture.width, e.smallest_w);
        EXPECT_EQ(f.smallest_picture.height, e.smallest_h);
        EXPECT_EQ(f.size_changes, e.changes);
    }
}

TEST(FrameStats, PresentedFramesAreTimedByTheStampsTheBackendGives) {
    // The backend's own reading of the clock at each present, not a second one: stamps 16.61 and
    // then 33.37 ms apart, handed in within microseconds of each other.
    setenv("DEMO_FRAME_STATS", "1", 1);
    frame_stats::start();
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(5);
    const auto ms = [](double v) { return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double, std::milli>(v)); };
    frame_stats::presented("stamped", t0);  // the first present has no frame before it: no time
    frame_stats::presented("stamped", t0 + ms(16.61));
    frame_stats::presented("stamped", t0 + ms(16.61 + 33.37));
    const frame_stats::Figures f = frame_stats::figures("stamped");
    EXPECT_EQ(f.frames, 2u);
    // Ranks 1 and 2 of two: 16.61 (middle 16.625) and 33.37 (middle 33.375).
    EXPECT_NEAR(f.median_ms, 16.625f, 1e-4);
    EXPECT_NEAR(f.p99_ms, 33.375f, 1e-4);
}
