// The capture's progress: on a terminal a bar (frames done of the total, rate, speed against
// real time, time left) redrawn on one line of stderr; elsewhere (a log, a pipe) a plain line
// at every tenth of the frames. The summary closes either. Capture tool, main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace capture {

struct Progress {
    bool terminal = false;  // stderr is one: the bar, else plain lines
    bool open = false;      // the bar's line awaits its end
    uint32_t total = 0;     // frames to render
    uint32_t fps = 60;      // of the capture: the frames of one second of demo
    uint32_t tenths_told = 0;  // plain lines printed so far
    std::chrono::steady_clock::time_point begin, last_drawn, first_frame;
};

void progress_start(Progress& p, uint32_t total_frames, uint32_t fps);
// After each rendered frame.
void progress_update(Progress& p, uint32_t done);
// Ends the bar's line and prints the summary, if any.
void progress_end(Progress& p, const std::string& summary);
// Seconds since progress_start.
double progress_seconds(const Progress& p);
// The time left, in whole seconds, or -1 while the frames done are too few to tell: the first
// frame carries the start-up of GL, and a few frames say little of the scenes to come.
int progress_seconds_left(uint32_t done, uint32_t total, double seconds_since_first_frame);

}  // namespace capture
