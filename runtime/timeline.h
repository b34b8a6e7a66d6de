// The scene script, one row a window in the order a frame runs them, and the benchmarks' timed
// windows, checked against it. The one place that says when each scene is drawn. Main thread.
#pragma once

#include <cstdint>
#include <string_view>

// The first frame with a later scene time ends the demo unpresented, in ms.
inline constexpr uint32_t kScriptEnd = 82000;

// A stretch of scene time in ms, both ends exclusive, t compared unsigned: kFromStart as its
// start takes in t = 0, kToEnd as its end leaves it open.
struct Span {
    int64_t after, before;
    constexpr bool contains(uint32_t t) const { return after < int64_t(t) && int64_t(t) < before; }
    constexpr bool within(const Span& outer) const { return outer.after <= after && before <= outer.before; }
    constexpr bool meets(const Span& other) const { return after + 1 < other.before && other.after + 1 < before; }
};
inline constexpr int64_t kFromStart = -1;
inline constexpr int64_t kToEnd = int64_t(1) << 32;

struct Colour {
    float r, g, b, a;
};

// While its span contains t, render_frame runs the row's step: the state set before its effect,
// then the effect. A row with a scene name draws that scene (the frame statistics and the
// benchmarks know it by the name); one without only sets state for the rows after it.
struct ScriptRow {
    const char* scene;
    Span span;
    void (*step)(uint32_t t, const ScriptRow& row);
    Colour colour;  // what the effect is drawn in, for those the script colours
};

// The steps, frame_loop.cpp.
void step_particle_backdrop(uint32_t t, const ScriptRow& row);
void step_lit_scene_state(uint32_t t, const ScriptRow& row);
void step_first_zoom(uint32_t t, const ScriptRow& row);
void step_second_zoom(uint32_t t, const ScriptRow& row);
void step_cube_swarm(uint32_t t, const ScriptRow& row);
void step_tube(uint32_t t, const ScriptRow& row);
void step_coil(uint32_t t, const ScriptRow& row);

inline constexpr Colour kSwarmColour = {1.5f, 0.75f, 0.0f, 0.0f};
// The whole swarm turns from here on: its spin is t / kSwarmSpinFrom, 0 before and 1 after.
inline constexpr uint32_t kSwarmSpinFrom = 54000;
// Where the tube's flight is reckoned from: the tube passes z = -330 then, inside its row.
inline constexpr uint32_t kTubeFlightMark = 71000;

inline constexpr ScriptRow kScript[] = {
    {"particle backdrop", {kFromStart, 40000}, step_particle_backdrop, {}},
    // Depth test, lighting, no blending, slot 0: every frame, drawn or not, after the backdrop.
    {nullptr, {kFromStart, kToEnd}, step_lit_scene_state, {}},
    {nullptr, {15000, 18000}, step_first_zoom, {}},
    {nullptr, {22500, 25500}, step_second_zoom, {}},
    {"cube swarm", {42000, 60500}, step_cube_swarm, kSwarmColour},
    {"cube swarm", {61500, 63500}, step_cube_swarm, kSwarmColour},
    {"cube swarm", {64500, 66500}, step_cube_swarm, kSwarmColour},
    {"tube", {70000, 78000}, step_tube, {0.1f, 0.1f, 0.8f, 0.0f}},
    {"coil", {78000, kToEnd}, step_coil, {0.5f, 0.0f, 1.0f, 0.0f}},
};

// The scene the script draws at t, or null when it draws none.
constexpr const char* scene_at(uint32_t t) {
    for (const ScriptRow& row : kScript)
        if (row.scene != nullptr && row.span.contains(t)) return row.scene;
    return nullptr;
}

// Time a flash keeps the picture black, in ms (both ends exclusive), and the table's size.
inline constexpr uint32_t kFlashLength = 200;
inline constexpr int kFlashCount = 256;

// The flash table's three rhythms, a bar at a time: bar k (from 0) puts its beats, in ms from
// first + length * k, at the table's entries from first_entry + kFlashBarEntries * k on. The
// entries no bar writes stay 0, and those blank 0 < t < 200.
struct FlashRhythm {
    uint32_t first;     // the first bar's downbeat
    uint32_t length;    // of a bar
    int bars;
    int first_entry;
    int32_t beats[4];   // from the downbeat
    int beat_count;
    // The stretch its flashes start in, both ends exclusive as every span.
    constexpr Span starts() const {
        const int64_t last_bar = int64_t(first) + int64_t(length) * (bars - 1);
        return {int64_t(first) + beats[0] - 1, last_bar + beats[beat_count - 1] + 1};
    }
};
inline constexpr int kFlashBarEntries = 4;

inline constexpr FlashRhythm kFlashRhythms[] = {
    {40300, 1200, 9, 0, {-300, 0, 200, 500}, 4},  // four a bar from 40 s to 50.4 s
    {70300, 600, 4, 40, {-300, 0}, 2},            // two a bar from 70 s to 72.1 s
    // QUIRK: every half second from 78 s; the last beat, at the script's end, never shows.
    {78000, 500, 9, 80, {0}, 1},
};

// Stretches of scene time the frame-rate benchmarks time (bench_effects; web_reference and,
// through `web_reference windows`, bench/web_bench.py): each inside one row of its scene, away
// from the row's edges. "caption frames" and "empty" lie between scenes.
struct TimedWindow {
    const char* name;
    Span span;
};

inline constexpr TimedWindow kTimedWindows[] = {
    {"particle backdrop", {1000, 7000}},
    {"cube swarm", {52000, 53900}},
    {"caption frames", {68000, 68700}},  // the last phrase: strokes and words over a faded picture
    {"tube", {72200, 77900}},
    {"coil", {78100, 81900}},
};
inline constexpr int kTimedWindowCount = sizeof kTimedWindows / sizeof kTimedWindows[0];
// Frames in which the script draws nothing: after the third swarm window, before the 68 s caption.
inline constexpr TimedWindow kEmptyWindow = {"empty", {66600, 67900}};

namespace timeline_check {

constexpr bool is_scene(std::string_view name) {
    for (const ScriptRow& row : kScript)
        if (row.scene != nullptr && name == row.scene) return true;
    return false;
}

// A scene's window lies inside one row of that scene; any other window meets no scene at all.
constexpr bool placed(const TimedWindow& w) {
    for (const ScriptRow& row : kScript) {
        if (row.scene == nullptr) continue;
        if (is_scene(w.name) && w.name == std::string_view(row.scene) && w.span.within(row.span)) return true;
        if (!is_scene(w.name) && w.span.meets(row.span)) return false;
    }
    return !is_scene(w.name);
}

constexpr bool all_placed() {
    for (const TimedWindow& w : kTimedWindows)
        if (!placed(w)) return false;
    return placed(kEmptyWindow);
}

// By the script's end: the frame after kScriptEnd ends the demo. Only a script row may stay open
// to the end (kToEnd).
constexpr bool ends_by_script_end(const Span& span) { return span.before <= int64_t(kScriptEnd) + 1; }

constexpr bool all_end_by_script_end() {
    for (const ScriptRow& row : kScript)
        if (row.span.before != kToEnd && !ends_by_script_end(row.span)) return false;
    for (const TimedWindow& w : kTimedWindows)
        if (!ends_by_script_end(w.span)) return false;
    for (const FlashRhythm& r : kFlashRhythms)
        if (!ends_by_script_end(r.starts())) return false;
    return ends_by_script_end(kEmptyWindow.span);
}

// Each rhythm's bars in entries of the table of their own, apart from every other rhythm's.
constexpr bool flash_entries_apart() {
    bool taken[kFlashCount] = {};
    for (const FlashRhythm& r : kFlashRhythms) {
        if (r.beat_count < 1 || r.beat_count > kFlashBarEntries) return false;
        for (int k = 0; k < r.bars; ++k)
            for (int i = 0; i < r.beat_count; ++i) {
                const int entry = r.first_entry + kFlashBarEntries * k + i;
                if (entry < 0 || entry >= kFlashCount || taken[entry]) return false;
                taken[entry] = true;
            }
    }
    return true;
}

constexpr bool is_scene_at(uint32_t t, std::string_view name) {
    return scene_at(t) != nullptr && name == scene_at(t);
}

}  // namespace timeline_check

static_assert(timeline_check::all_placed(), "a timed window has left its scene, or one between scenes meets a scene");
static_assert(timeline_check::all_end_by_script_end(), "a script row, a timed window or a flash ends after the end");
static_assert(timeline_check::flash_entries_apart(), "two flash rhythms share an entry, or one leaves the table");
static_assert(timeline_check::is_scene_at(kSwarmSpinFrom, "cube swarm"), "the swarm's spin begins outside the swarm");
static_assert(timeline_check::is_scene_at(kTubeFlightMark, "tube"), "the tube's flight mark lies outside its row");
