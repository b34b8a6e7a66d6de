// The caption font baked at build time: the glyphs the desktop FreeType code renders for the
// captions' font request, coded row against row in a compiled-in table (the browser has no
// FreeType).
// One face for the classic 640 x 480 picture with every code, and one for each sharp picture
// width the page may choose with the captions' letters only, rasterized at that size as the
// desktop's sharp picture rasterizes them. Read on the page's main thread when the glyph lists
// are made, and by the generator that checks what it wrote.
#pragma once

#include <cstdint>
#include <cstring>

namespace baked_font {

struct Glyph {
    uint16_t width;
    uint16_t rows;
    int16_t left;
    int16_t top;
    uint16_t advance;
    uint32_t offset;  // first byte of its rows in `runs`
};

struct Face {
    int picture_width;  // the picture these glyphs are drawn in, in pixels (4:3)
    uint32_t first_code;
    uint32_t code_count;
    uint32_t first_glyph;  // its glyphs in `glyphs`
};

// The sharp faces hold only these codes, the letters of every caption (a test holds the
// captions to it); the others keep their advance and draw nothing in a sharp picture.
constexpr uint32_t kSharpFirstCode = 'a';
constexpr uint32_t kSharpCodeCount = 26;
// Picture widths with a sharp face, smallest first. Each costs the page about 1.8 kB per 640
// pixels of width, so the steps are coarse; the page draws the next larger one and the browser
// shows it scaled down.
constexpr int kSharpWidths[] = {960, 1280, 1600, 1920, 2880};

// Rows bottom-up, each told by its edges: the columns where the pixels turn from clear to set or
// back, clear left of the first. An outline moves little from one row to the next, so a row is
// mostly told against the one below it (below the first: no edges). Its first byte says how:
// - kRepeatRows and up: this row and the (byte - kRepeatRows) above it have the edges below;
// - kNudgedEdges / kMovedEdges: as many edges as below, each moved by 2 / 4 bits' worth
//   (-2..1 / -8..7 columns), packed from the lowest bits of the bytes that follow;
// - else the number of edges, then the gap before each (from column 0, then from the edge
//   before), a gap of kLongGap or more as kLongGap bytes of kLongGap each, then the rest.
constexpr uint8_t kRepeatRows = 0xF0;
constexpr uint8_t kNudgedEdges = 0xEF;
constexpr uint8_t kMovedEdges = 0xEE;
constexpr uint8_t kLongGap = 0xFF;
constexpr int kNudgeBits = 2;
constexpr int kMoveBits = 4;
// The most edges one row may have; the generator refuses a table with more.
constexpr int kMaxEdges = 64;
static_assert(kMaxEdges < kMovedEdges, "a row's edge count is told apart from the other row codes");

// The most bytes one decoded glyph takes; the generator refuses a table with a larger one.
constexpr int kMaxGlyphBytes = 64 * 1024;

extern const int cell_height;   // the request the table was made for
extern const char face_name[];
extern const int face_count;
extern const Face faces[];
extern const Glyph glyphs[];
extern const uint8_t runs[];

// Decodes one glyph's rows from `in` into `bits`, bottom-up, (width + 7) / 8 bytes a row.
inline void decode(const Glyph& g, const uint8_t* in, uint8_t* bits) {
    const int row_bytes = (g.width + 7) / 8;
    std::memset(bits, 0, size_t(row_bytes) * g.rows);
    int edges[kMaxEdges];
    int count = 0;
    int repeats = 0;  // rows still to come with the edges below
    for (int y = 0; y < g.rows; ++y) {
        if (repeats > 0) {
            --repeats;
        } else if (*in >= kRepeatRows) {
            repeats = *in++ - kRepeatRows;
        } else if (*in == kNudgedEdges || *in == kMovedEdges) {
            const int each = *in++ == kNudgedEdges ? kNudgeBits : kMoveBits;
            for (int i = 0; i < count; ++i)
                edges[i] += ((in[i * each / 8] >> (i * each % 8)) & ((1 << each) - 1)) - (1 << each) / 2;
            in += (count * each + 7) / 8;
        } else {
            count = *in++;
            int x = 0;
            for (int i = 0; i < count; ++i) {
                while (*in == kLongGap) x += *in++;
                x += *in++;
                edges[i] = x;
            }
        }
        uint8_t* row = bits + y * row_bytes;
        for (int i = 0; i < count; i += 2)
            for (int x = edges[i]; x < (i + 1 < count ? edges[i + 1] : g.width); ++x)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

}  // namespace baked_font
