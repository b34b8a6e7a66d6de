// Web backend, font: the glyph lists made from the baked table instead of a system font, with
// the same list layout as the desktop, from the face baked for the width the picture is drawn
// at; a change of size (picture_size) changes the face. Page main thread, with the GL context
// current.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <strings.h>

#include "platform/common/font_glyphs.h"
#include "platform/common/picture_size.h"
#include "platform/platform.h"
#include "platform/web/baked_font.h"
#include "platform/web/web.h"

namespace {

uint8_t glyph_bits[baked_font::kMaxGlyphBytes];
bool request_matches;  // the font asked for is the one baked
int face_width = platform::kPictureWidth;  // the face in use is the one for this picture width
// The lists use_font_bitmaps filled last, to fill again at a change of face.
bool lists_made;
uint32_t lists_first, lists_count, lists_base;

// The classic picture's width and each sharp one, as picture_size steps.
constexpr int kBakedStepCount = int(std::size(baked_font::kSharpWidths)) + 1;
constexpr auto kBakedSteps = [] {
    struct Steps {
        int steps[kBakedStepCount];
    } out{};
    out.steps[0] = platform::kPictureWidth / picture_size::kStepWidth;
    for (int i = 1; i < kBakedStepCount; ++i) out.steps[i] = baked_font::kSharpWidths[i - 1] / picture_size::kStepWidth;
    return out;
}();

const baked_font::Face* face_for(int picture_width) {
    for (int i = 0; i < baked_font::face_count; ++i)
        if (baked_font::faces[i].picture_width == picture_width) return &baked_font::faces[i];
    return nullptr;
}

const baked_font::Glyph* glyph_of(const baked_font::Face& face, uint32_t code) {
    if (code < face.first_code || code - face.first_code >= face.code_count) return nullptr;
    return &baked_font::glyphs[face.first_glyph + code - face.first_code];
}

}  // namespace

namespace web {

int sharp_width(int wanted) {
    // The faces come smallest first, the classic one's 640 among them.
    for (int i = 0; i < baked_font::face_count; ++i)
        if (baked_font::faces[i].picture_width >= wanted) return baked_font::faces[i].picture_width;
    return baked_font::faces[baked_font::face_count - 1].picture_width;
}

const int* baked_steps() { return kBakedSteps.steps; }
int baked_step_count() { return kBakedStepCount; }

}  // namespace web

namespace platform {

bool create_bold_font(DeviceContext, int cell_height, const char* face) {
    // Only the request the table was baked for can be had: there is no other font in the page.
    request_matches = cell_height == baked_font::cell_height && strcasecmp(face, baked_font::face_name) == 0;
    if (!request_matches)
        std::fprintf(stderr, "font: no baked glyphs for \"%s\" at %d pixels; captions stay blank\n", face, cell_height);
    return request_matches;
}

void use_font_bitmaps(DeviceContext, uint32_t first, uint32_t count, uint32_t list_base) {
    if (!request_matches) return;
    lists_made = true;
    lists_first = first;
    lists_count = count;
    lists_base = list_base;
    const baked_font::Face& classic = *face_for(kPictureWidth);
    const baked_font::Face* face = face_for(face_width);
    if (face == nullptr) {
        std::fprintf(stderr, "font: no glyphs baked for a %d pixel wide picture; captions stay blank\n", face_width);
        return;
    }
    const double scale = double(face->picture_width) / kPictureWidth;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = first + i;
        const baked_font::Glyph* g = glyph_of(*face, code);
        if (g != nullptr) {
            baked_font::decode(*g, baked_font::runs + g->offset, glyph_bits);
            font_glyphs::compile_list(list_base + i, {g->width, g->rows, g->left, g->top, g->advance, glyph_bits});
        } else if ((g = glyph_of(classic, code)) != nullptr) {
            // A code the sharp face lacks moves the pen as its classic glyph does, scaled, as the
            // desktop's sharp picture places every glyph.
            font_glyphs::compile_list(list_base + i, {0, 0, 0, 0, int(std::lrint(g->advance * scale)), glyph_bits});
        }
    }
}

}  // namespace platform

namespace font_glyphs {

bool set_scale(double scale) {
    const int width = int(std::lrint(scale * platform::kPictureWidth));
    if (width == face_width) return false;
    face_width = width;
    return lists_made;
}

void compile_lists_again() {
    if (lists_made) platform::use_font_bitmaps(nullptr, lists_first, lists_count, lists_base);
}

}  // namespace font_glyphs
