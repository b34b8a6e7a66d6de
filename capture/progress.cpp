// Progress bar and progress lines of the capture tool. Capture tool, main thread.
#include "capture/progress.h"

#include <unistd.h>

#include <cstdio>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;
// The bar is this many characters wide. Each character stands for 1/30 of the frames.
constexpr int kBarWidth = 30;           // characters
constexpr double kRedrawSeconds = 0.1;  // at most ten redraws a second
// Before an estimate of the time left: this many frames after the first, and this share of all.
constexpr uint32_t kFramesBeforeEstimate = 60;
// Both thresholds must hold before a time left is shown. At 4,921 frames, 2 % is 98.42, so the
// estimate first appears at 99 frames done, which is also past 60 frames after the first.
constexpr double kShareBeforeEstimate = 0.02;

double seconds_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// "1:05 left", or "time left not known yet".
std::string left_text(const Progress& p, uint32_t done) {
    // A negative result from the estimate means too few frames so far.
    const int left = progress_seconds_left(done, p.total, seconds_between(p.first_frame, Clock::now()));
    if (left < 0) return "time left not known yet";
    char text[32];
    // The result is minutes and zero-padded seconds, so 65 s becomes "1:05 left".
    std::snprintf(text, sizeof text, "%d:%02d left", left / 60, left % 60);
    return text;
}

void draw_bar(const Progress& p, uint32_t done) {
    const double elapsed = progress_seconds(p);
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    // Truncated, so a cell fills only once its whole share is done. For example, 2,460 of 4,921
    // frames gives 14.99, which is 14 cells.
    const int filled = int(double(done) / p.total * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    // Padded: the line is redrawn over the last one, which may have been longer.
    std::fprintf(stderr, "\r[%s] %u/%u frames  %.1f fps  %.2fx real time  %-23s ", bar, done, p.total, rate,
                 rate / p.fps, left_text(p, done).c_str());
    std::fflush(stderr);
}

void print_line(const Progress& p, uint32_t done) {
    const double elapsed = progress_seconds(p);
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    std::fprintf(stderr, "demo-capture: %u/%u frames (%u %%), %.2fx real time, %s\n", done, p.total,
                 uint32_t(uint64_t(done) * 100 / p.total), rate / p.fps, left_text(p, done).c_str());
    std::fflush(stderr);
}

}  // namespace

double progress_seconds(const Progress& p) { return seconds_between(p.begin, Clock::now()); }

// The rate is measured from the end of the first frame, which excludes GL start-up. For example,
// with 200 of 1,000 done and 10 s since the first frame: after_first is 199, 800 * 10 / 199 =
// 40.2, and rounding by +0.5 gives 40 s.
int progress_seconds_left(uint32_t done, uint32_t total, double seconds_since_first_frame) {
    if (done >= total) return 0;
    const uint32_t after_first = done > 0 ? done - 1 : 0;
    if (after_first < kFramesBeforeEstimate || done < kShareBeforeEstimate * total || seconds_since_first_frame <= 0.0)
        return -1;
    return int((total - done) * seconds_since_first_frame / after_first + 0.5);
}

void progress_start(Progress& p, uint32_t total_frames, uint32_t fps) {
    // Whether stderr is a terminal decides between the redrawn bar and plain lines, once per
    // capture.
    p.terminal = isatty(STDERR_FILENO) != 0;
    p.total = total_frames;
    p.fps = fps;
    p.tenths_told = 0;
    // first_frame starts at begin and is moved when progress_update sees frame 1.
    p.begin = p.last_drawn = p.first_frame = Clock::now();
    p.open = p.terminal;
    if (p.terminal) draw_bar(p, 0);
}

void progress_update(Progress& p, uint32_t done) {
    const Clock::time_point now = Clock::now();
    // From here on the estimate counts only the time after the first frame, so GL start-up does
    // not inflate it.
    if (done == 1) p.first_frame = now;
    if (!p.terminal) {
        // A line is printed when a new tenth is reached. For example, with 4,921 frames, done 493
        // gives 4,930 / 4,921 = 1. A jump across several tenths prints a single line.
        const uint32_t tenths = uint32_t(uint64_t(done) * 10 / p.total);
        if (tenths > p.tenths_told) {
            p.tenths_told = tenths;
            print_line(p, done);
        }
        return;
    }
    // Redraws are limited to ten a second, but the last frame always draws, so the bar ends at the
    // full count.
    if (done < p.total && seconds_between(p.last_drawn, now) < kRedrawSeconds) return;
    p.last_drawn = now;
    draw_bar(p, done);
}

void progress_end(Progress& p, const std::string& summary) {
    // The newline is written only if the bar's line is still open. Calling this again adds no
    // blank line.
    if (p.open) std::fputc('\n', stderr);
    p.open = false;
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
}

}  // namespace capture
