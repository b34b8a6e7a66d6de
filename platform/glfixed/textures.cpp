// The fixed-function layer's texture images: which names have one (GL 1.1 textures nothing with
// an incomplete texture), and luminance images stored as RGBA, which llvmpipe samples faster
// (the tube's frame some 10 % faster) for the same texels; and a copy of each of the demo's
// images with the parameters it set, to make them again when a browser gives back a context it
// lost (the demo builds its textures once, from a generator it has moved on). Main thread only,
// with the ES 3 context current. Static storage only.
#include <cstdint>

#include "platform/glfixed/state.h"

namespace glfixed {
namespace {

constexpr GLsizei kMaxExpandedTexels = 256 * 256;  // the demo's textures; larger stay luminance
uint8_t expanded[kMaxExpandedTexels * 4];

constexpr int kKeptTextures = 2;    // the demo's noise and disc
constexpr int kKeptParameters = 4;  // filters and wraps: the ones GL 1.1 textures have
struct Kept {
    GLuint name;  // the demo's name for it; 0: a free record
    GLuint gpu;   // the GPU's name since a restart; 0: the demo's
    GLsizei width, height;  // 0: no image yet
    GLenum pnames[kKeptParameters];
    GLint params[kKeptParameters];
    int param_count;
    uint8_t luminance[kMaxExpandedTexels];
};
Kept kept[kKeptTextures];

// The record of the bound texture, made for it if there is room; null for texture 0 or none.
Kept* kept_for_bound() {
    const GLuint name = state.textures.bound;
    if (name == 0) return nullptr;
    Kept* free_record = nullptr;
    for (Kept& k : kept) {
        if (k.name == name) return &k;
        if (k.name == 0 && free_record == nullptr) free_record = &k;
    }
    if (free_record != nullptr) {
        free_record->name = name;
        free_record->gpu = 0;
        free_record->width = free_record->height = 0;
        free_record->param_count = 0;
    }
    return free_record;
}

// The client's luminance bytes, read as the unpack state says, as (L, L, L, 255) rows.
void expand_luminance(GLsizei width, GLsizei height, const uint8_t* pixels) {
    const Unpack& u = state.unpack;
    const long row_texels = u.row_length > 0 ? u.row_length : width;
    const long align = u.alignment > 0 ? u.alignment : 1;
    const long row_bytes = (row_texels + align - 1) / align * align;
    for (GLsizei y = 0; y < height; ++y) {
        const uint8_t* row = pixels + (y + u.skip_rows) * row_bytes + u.skip_pixels;
        uint8_t* out = expanded + long(y) * width * 4;
        for (GLsizei x = 0; x < width; ++x) {
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = row[x];
            out[4 * x + 3] = 255;
        }
    }
}

// The expanded rows are tight: the client's unpack state must not apply to them.
void upload_expanded(GLenum target, GLint level, GLsizei width, GLsizei height, GLint border) {
    const Unpack& u = state.unpack;
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    es.TexImage2D(target, level, GL_RGBA, width, height, border, GL_RGBA, GL_UNSIGNED_BYTE, expanded);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, u.row_length);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, u.skip_rows);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, u.skip_pixels);
    es.PixelStorei(GL_UNPACK_ALIGNMENT, u.alignment);
}

}  // namespace

void tex_image_2d(GLenum target, GLint level, GLsizei width, GLsizei height, GLint border, GLenum format,
                  GLenum type, const GLvoid* pixels) {
    flush_batch();
    Textures& t = state.textures;
    if (target == GL_TEXTURE_2D && level == 0 && t.bound < kTrackedTextures) {
        t.has_image[t.bound] = true;
        t.opaque[t.bound] = format == GL_LUMINANCE || format == GL_RGB;
    }
    if (format == GL_LUMINANCE && type == GL_UNSIGNED_BYTE && pixels != nullptr && width > 0 && height > 0 &&
        long(width) * height <= kMaxExpandedTexels) {
        expand_luminance(width, height, static_cast<const uint8_t*>(pixels));
        upload_expanded(target, level, width, height, border);
        Kept* k = target == GL_TEXTURE_2D && level == 0 && border == 0 ? kept_for_bound() : nullptr;
        if (k != nullptr) {
            k->width = width;
            k->height = height;
            for (long i = 0; i < long(width) * height; ++i) k->luminance[i] = expanded[4 * i];
        }
        return;
    }
    // ES takes the unsized formats only with the internal format equal to the format; GL 1.1's
    // component counts (1 to 4) name the same ones. Luminance samples as (L, L, L, 1), so
    // modulation multiplies the colour by L and keeps its alpha, as in GL; so does the RGBA above.
    es.TexImage2D(target, level, GLint(format), width, height, border, format, type, pixels);
}

void keep_tex_parameter(GLenum pname, GLint param) {
    Kept* k = kept_for_bound();
    if (k == nullptr) return;
    int i = 0;
    while (i < k->param_count && k->pnames[i] != pname) ++i;
    if (i == kKeptParameters) return;
    k->pnames[i] = pname;
    k->params[i] = param;
    if (i == k->param_count) ++k->param_count;
}

GLuint gpu_texture(GLuint name) {
    for (const Kept& k : kept)
        if (k.name == name && name != 0 && k.gpu != 0) return k.gpu;
    return name;
}

void make_textures_again() {
    for (Kept& k : kept) {
        if (k.name == 0) continue;
        es.GenTextures(1, &k.gpu);
        es.BindTexture(GL_TEXTURE_2D, k.gpu);
        for (int i = 0; i < k.param_count; ++i) es.TexParameteri(GL_TEXTURE_2D, k.pnames[i], k.params[i]);
        if (k.width == 0) continue;
        for (long i = 0; i < long(k.width) * k.height; ++i) {
            uint8_t* out = expanded + 4 * i;
            out[0] = out[1] = out[2] = k.luminance[i];
            out[3] = 255;
        }
        upload_expanded(GL_TEXTURE_2D, 0, k.width, k.height, 0);
    }
    es.BindTexture(GL_TEXTURE_2D, gpu_texture(state.textures.bound));
}

}  // namespace glfixed
