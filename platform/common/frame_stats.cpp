// Frame-time statistics of the live program (DEMO_FRAME_STATS=1). Main thread.
#include "platform/common/frame_stats.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace frame_stats {
namespace {

// Groups are made as scenes first show up, in the order they do; a scene beyond the last slot
// is filed between scenes.
constexpr int kSceneSlots = 16;
const char* const kBetweenName = "between scenes";
const char* const kWholeRunName = "whole run";

// Frame times in a histogram per group rather than one by one: 0.05 ms steps up to 50 ms, 1 ms
// steps up to 1,050 ms, and one bin for the rest; the median and 99th percentile are read at the
// middle of their bin, the rate from the exact sum.
constexpr float kFineStep = 0.05f, kFineEnd = 50.0f, kCoarseStep = 1.0f;
constexpr int kFineBins = 1000, kCoarseBins = 1000, kBins = kFineBins + kCoarseBins + 1;
static_assert(kFineBins * kFineStep == kFineEnd, "the fine steps end where the coarse ones begin");

struct Group {
    const char* name;
    uint32_t bins[kBins];
    uint32_t frames;
    double total_ms;
    uint32_t sizes[picture_size::kMaxSteps + 1];  // frames by picture height, in steps of 3 rows
    uint32_t size_changes;                        // frames drawn at another size than the one before
};

bool keeping;
Group scenes[kSceneSlots];
int scene_count;
Group between{kBetweenName, {}, 0, 0.0, {}, 0};
Group whole_run{kWholeRunName, {}, 0, 0.0, {}, 0};
int drawn_steps = platform::kPictureHeight / picture_size::kStepHeight;
int filed_steps = -1;  // the size of the frame filed last; none yet
std::chrono::steady_clock::time_point previous;
bool have_previous;

Group& group(const char* scene) {
    if (scene == nullptr) return between;
    for (int i = 0; i < scene_count; ++i)
        if (std::strcmp(scenes[i].name, scene) == 0) return scenes[i];
    if (scene_count == kSceneSlots) return between;
    scenes[scene_count].name = scene;
    return scenes[scene_count++];
}

int bin_of(float ms) {
    if (ms < kFineEnd) return std::max(0, int(ms / kFineStep));
    return std::min(kBins - 1, kFineBins + int((ms - kFineEnd) / kCoarseStep));
}

float middle_of(int bin) {
    if (bin < kFineBins) return (float(bin) + 0.5f) * kFineStep;
    if (bin < kBins - 1) return kFineEnd + (float(bin - kFineBins) + 0.5f) * kCoarseStep;
    return kFineEnd + float(kCoarseBins) * kCoarseStep;  // beyond: its lower end
}

// The value at quantile q, by nearest rank.
float quantile(const Group& g, double q) {
    const uint32_t rank = std::clamp<uint32_t>(uint32_t(q * g.frames + 0.999999), 1, g.frames);
    uint32_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
        seen += g.bins[b];
        if (seen >= rank) return middle_of(b);
    }
    return middle_of(kBins - 1);
}

void file(Group& g, float ms, bool changed) {
    ++g.bins[bin_of(ms)];
    ++g.frames;
    g.total_ms += double(ms);
    ++g.sizes[drawn_steps];
    g.size_changes += changed ? 1 : 0;
}

// The picture of the median rank, and the smallest.
void sizes_of(const Group& g, int* median, int* smallest) {
    const uint32_t rank = (g.frames + 1) / 2;
    uint32_t seen = 0;
    *smallest = -1;
    for (int s = 0; s <= picture_size::kMaxSteps; ++s) {
        if (g.sizes[s] == 0) continue;
        if (*smallest < 0) *smallest = s;
        seen += g.sizes[s];
        if (seen >= rank) {
            *median = s;
            return;
        }
    }
}

Figures figures_of(const Group& g) {
    if (g.frames == 0) return {};
    int median = 0, smallest = 0;
    sizes_of(g, &median, &smallest);
    return {g.frames, g.total_ms > 0 ? g.frames * 1000.0 / g.total_ms : 0.0, quantile(g, 0.5), quantile(g, 0.99),
            picture_size::size_of(median), picture_size::size_of(smallest), g.size_changes};
}

// Straight to the file: stdio's first use of stdout would allocate its buffer, and the demo
// makes no heap allocation after its first frame.
template <typename... Args>
void print_line(const char* format, Args... args) {
    char line[200];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) (void)!write(STDOUT_FILENO, line, std::min(size_t(n), sizeof line - 1));
}

void print_group(const Group& g) {
    if (g.frames == 0) return;
    const Figures f = figures_of(g);
    print_line("frame stats: %-17s %7u frames %8.1f frames/s  median %7.2f ms  99th %7.2f ms  picture %dx%d, smallest "
               "%dx%d, %u changes\n",
               g.name, f.frames, f.frames_per_second, double(f.median_ms), double(f.p99_ms), f.median_picture.width,
               f.median_picture.height, f.smallest_picture.width, f.smallest_picture.height, f.size_changes);
}

}  // namespace

void start() {
    const char* v = std::getenv("DEMO_FRAME_STATS");
    keeping = v != nullptr && std::strcmp(v, "1") == 0;
}

void drawn_at(int, int height) {
    drawn_steps = std::clamp(height / picture_size::kStepHeight, 0, picture_size::kMaxSteps);
}

void presented(const char* scene, std::chrono::steady_clock::time_point at) {
    if (!keeping) return;
    if (have_previous) add(scene, std::chrono::duration<float, std::milli>(at - previous).count());
    previous = at;
    have_previous = true;
}

void add(const char* scene, float ms) {
    const bool changed = filed_steps >= 0 && filed_steps != drawn_steps;
    filed_steps = drawn_steps;
    file(group(scene), ms, changed);
    file(whole_run, ms, changed);
}

Figures figures(const char* name) {
    if (std::strcmp(name, kBetweenName) == 0) return figures_of(between);
    if (std::strcmp(name, kWholeRunName) == 0) return figures_of(whole_run);
    for (int i = 0; i < scene_count; ++i)
        if (std::strcmp(scenes[i].name, name) == 0) return figures_of(scenes[i]);
    return {};
}

void print() {
    if (!keeping) return;
    for (int i = 0; i < scene_count; ++i) print_group(scenes[i]);
    print_group(between);
    print_group(whole_run);
}

}  // namespace frame_stats
