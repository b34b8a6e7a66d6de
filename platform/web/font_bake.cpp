// Build-time generator of the web build (a native program): renders the caption font's glyphs
// with the desktop FreeType code, for the captions' own font request, at the classic picture's
// size and at each sharp width the page may use, and writes them as C++ source of the
// baked_font table. Every glyph is decoded again and compared with what FreeType gave before
// anything is written. Usage: font_bake OUTPUT.cpp. Exit code 1 when no bold face can be had or
// a glyph does not fit the table's fields.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "captions/captions.h"
#include "platform/common/font_glyphs.h"
#include "platform/common/picture_size.h"
#include "platform/platform.h"
#include "platform/web/baked_font.h"

namespace {

// The page's sharp widths are sizes the desktop's sharp picture can have too.
constexpr bool sharp_widths_are_picture_sizes() {
    for (int width : baked_font::kSharpWidths) {
        if (width % picture_size::kStepWidth != 0) return false;
        if (width <= platform::kPictureWidth || width > picture_size::kMaxWidth) return false;
    }
    return true;
}
static_assert(sharp_widths_are_picture_sizes(), "a sharp width in whole steps of 4 x 3, up to the largest picture");

struct Baked {
    std::vector<baked_font::Face> faces;
    std::vector<baked_font::Glyph> glyphs;
    std::vector<uint8_t> runs;
    bool fits = true;
    bool round_trip = true;
};

bool bit_at(const uint8_t* bits, int width, int x, int y) {
    return (bits[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// The columns where row y turns from clear to set or back, clear left of column 0.
std::vector<int> edges_of(const font_glyphs::Glyph& g, int y) {
    std::vector<int> edges;
    bool set = false;
    for (int x = 0; x < g.width; ++x)
        if (bit_at(g.bits, g.width, x, y) != set) {
            edges.push_back(x);
            set = !set;
        }
    return edges;
}

// The row's edges as moves of `each` bits from the row below's, when they all fit.
bool push_moves(std::vector<uint8_t>& runs, const std::vector<int>& edges, const std::vector<int>& below, int each) {
    const int least = -(1 << each) / 2, most = (1 << each) / 2 - 1;
    if (edges.size() != below.size()) return false;
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i] - below[i] < least || edges[i] - below[i] > most) return false;
    runs.push_back(each == baked_font::kNudgeBits ? baked_font::kNudgedEdges : baked_font::kMovedEdges);
    const size_t first = runs.size();
    runs.resize(first + (edges.size() * size_t(each) + 7) / 8, 0);
    for (size_t i = 0; i < edges.size(); ++i)
        runs[first + i * each / 8] |= uint8_t((edges[i] - below[i] - least) << (i * each % 8));
    return true;
}

void push_edges(std::vector<uint8_t>& runs, const std::vector<int>& edges) {
    runs.push_back(uint8_t(edges.size()));
    int x = 0;
    for (int edge : edges) {
        int gap = edge - x;
        for (; gap >= baked_font::kLongGap; gap -= baked_font::kLongGap) runs.push_back(baked_font::kLongGap);
        runs.push_back(uint8_t(gap));
        x = edge;
    }
}

void bake(uint32_t, const font_glyphs::Glyph& g, void* context) {
    Baked& out = *static_cast<Baked*>(context);
    if (g.width > 0xFFFF || g.rows > 0xFFFF || g.left < -0x8000 || g.left > 0x7FFF || g.top < -0x8000 ||
        g.top > 0x7FFF || g.advance < 0 || g.advance > 0xFFFF || (g.width + 7) / 8 * g.rows > baked_font::kMaxGlyphBytes)
        out.fits = false;
    const baked_font::Glyph glyph{uint16_t(g.width), uint16_t(g.rows), int16_t(g.left), int16_t(g.top),
                                  uint16_t(g.advance), uint32_t(out.runs.size())};
    out.glyphs.push_back(glyph);
    const size_t row_bytes = size_t((g.width + 7) / 8);
    std::vector<int> below;  // no edges below the first row
    size_t repeat_at = SIZE_MAX;  // the byte counting the rows that repeat the last edges told
    for (int y = 0; y < g.rows; ++y) {
        const std::vector<int> edges = edges_of(g, y);
        if (edges.size() > size_t(baked_font::kMaxEdges)) out.fits = false;
        if (edges == below) {
            if (repeat_at != SIZE_MAX && out.runs[repeat_at] < UINT8_MAX) {
                ++out.runs[repeat_at];
            } else {
                repeat_at = out.runs.size();
                out.runs.push_back(baked_font::kRepeatRows);
            }
            continue;
        }
        repeat_at = SIZE_MAX;
        if (!push_moves(out.runs, edges, below, baked_font::kNudgeBits) &&
            !push_moves(out.runs, edges, below, baked_font::kMoveBits))
            push_edges(out.runs, edges);
        below = edges;
    }
    if (!out.fits) return;  // refused whole; a row of too many edges would not decode
    // The page decodes with the same code: what it would draw must be what FreeType drew.
    std::vector<uint8_t> decoded(row_bytes * size_t(g.rows) + 1);
    baked_font::decode(glyph, out.runs.data() + glyph.offset, decoded.data());
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            if (bit_at(decoded.data(), g.width, x, y) != bit_at(g.bits, g.width, x, y)) out.round_trip = false;
}

void bake_face(Baked& baked, int picture_width, uint32_t first, uint32_t count) {
    font_glyphs::set_scale(double(picture_width) / platform::kPictureWidth);
    baked.faces.push_back({picture_width, first, count, uint32_t(baked.glyphs.size())});
    font_glyphs::for_each(first, count, bake, &baked);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_bake OUTPUT.cpp\n");
        return 2;
    }
    if (!platform::create_bold_font(nullptr, kFontCellHeight, kFontFace)) return 1;
    Baked baked;
    bake_face(baked, platform::kPictureWidth, 0, kFontCodes);
    for (int width : baked_font::kSharpWidths)
        bake_face(baked, width, baked_font::kSharpFirstCode, baked_font::kSharpCodeCount);
    if (!baked.fits) {
        std::fprintf(stderr, "font_bake: a glyph is too large for the table\n");
        return 1;
    }
    if (!baked.round_trip) {
        std::fprintf(stderr, "font_bake: a glyph decodes to other pixels than FreeType rendered\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "// Generated by platform/web/font_bake from the desktop font code; not edited by hand.\n");
    std::fprintf(f, "#include \"platform/web/baked_font.h\"\n\nnamespace baked_font {\n\n");
    std::fprintf(f, "const int cell_height = %d;\nconst char face_name[] = \"%s\";\n", kFontCellHeight, kFontFace);
    std::fprintf(f, "const int face_count = %zu;\n\nconst Face faces[] = {\n", baked.faces.size());
    for (const baked_font::Face& face : baked.faces)
        std::fprintf(f, "    {%d, %u, %u, %u},\n", face.picture_width, face.first_code, face.code_count, face.first_glyph);
    std::fprintf(f, "};\n\nconst Glyph glyphs[] = {\n");
    for (const baked_font::Glyph& g : baked.glyphs)
        std::fprintf(f, "    {%d, %d, %d, %d, %d, %u},\n", g.width, g.rows, g.left, g.top, g.advance, g.offset);
    std::fprintf(f, "};\n\nconst uint8_t runs[] = {");
    for (size_t i = 0; i < baked.runs.size(); ++i)
        std::fprintf(f, "%s%d,", i % 24 == 0 ? "\n    " : "", baked.runs[i]);
    std::fprintf(f, "\n    0};\n\n}  // namespace baked_font\n");
    std::printf("font_bake: %zu faces, %zu glyphs, %zu bytes of rows\n", baked.faces.size(), baked.glyphs.size(),
                baked.runs.size());
    return std::fclose(f) == 0 ? 0 : 1;
}
