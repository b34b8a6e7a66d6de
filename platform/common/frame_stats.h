// Frame times of the live program, kept when DEMO_FRAME_STATS=1: each presented frame's time
// since the one before and the size of its picture, by the scene it showed (named by the demo
// with the frame); printed at exit as frames per second, median and 99th-percentile frame time,
// the median and smallest picture per scene and how often its size changed. Nothing is
// allocated: the times and sizes go into fixed histograms per scene. Main thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/common/picture_size.h"

namespace frame_stats {

// Reads DEMO_FRAME_STATS; before the first frame.
void start();
// The frames from now on are drawn at this size (4:3, in whole steps of 4 x 3; 640 x 480 until
// said).
void drawn_at(int width, int height);
// A frame of this scene (null: between scenes) was presented at `at`: the backend's one reading
// of the clock for it, which its own timing shares.
void presented(const char* scene, std::chrono::steady_clock::time_point at);
// Files one frame time, with the size drawn_at gave last, under its scene and the whole run;
// presented() gives it the time since the frame before.
void add(const char* scene, float ms);

struct Figures {
    uint32_t frames;
    double frames_per_second;  // from the exact sum of the times
    float median_ms, p99_ms;   // the middle of the bin that holds the rank
    picture_size::Size median_picture, smallest_picture;
    uint32_t size_changes;  // frames drawn at another size than the frame before them
};
// The figures of one group: a scene's name, "between scenes" or "whole run"; none kept, zeros.
Figures figures(const char* group);
// Prints the table on stdout, when kept; at exit.
void print();

}  // namespace frame_stats
