// Frame times of the live program, kept when DEMO_FRAME_STATS=1: each presented frame's time
// since the one before and the size of its picture, by the scene it showed; printed at exit as
// frames per second, median and 99th-percentile frame time and the median and smallest picture
// per scene (the script's scene spans, runtime.h). Nothing is allocated: the times and sizes go
// into fixed histograms per scene. Main thread.
#pragma once

#include <cstdint>

namespace frame_stats {

// Reads DEMO_FRAME_STATS; before the first frame.
void start();
// The frame about to be presented was drawn at this size (4:3, in whole steps of 4 x 3).
void drawn_at(int width, int height);
// A frame of scene time t (ms) has just been presented.
void presented(uint32_t t);
// Prints the table on stdout, when kept; at exit.
void print();

}  // namespace frame_stats
