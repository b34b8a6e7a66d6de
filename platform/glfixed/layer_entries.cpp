// The GL 1.1 entry points as the fixed-function layer runs them, each a few lines over the
// state record and the feature files, and the layer's start. Main thread only, with the ES 3
// context current.
#include <cmath>
#include <cstring>

#include "platform/glfixed/state.h"

namespace glfixed {
namespace {

// Inside glNewList a call is kept for replay when it is one of the enable switches, else left
// out of the list and counted; either way it does not run now.
bool listed(int op = -2, GLenum value = 0) {
    // Returns false outside glNewList, so the call runs as usual. Inside one, the default op -2
    // marks a call that cannot be listed: it is counted in calls_in_list. Any other op goes to
    // record_in_list, which keeps nothing for kListBegin and kListEnd and counts a step that finds
    // the list store full. Either way the caller must skip its own work, because a list is
    // compiled only, never executed while it is built.
    if (!compiling()) return false;
    if (op == -2) ++counters.calls_in_list;
    else record_in_list(op, value);
    return true;
}

void copy4(GLfloat* out, const float* in) { std::memcpy(out, in, 4 * sizeof(float)); }

namespace entry {

void GLAPIENTRY glBegin(GLenum mode) {
    // Inside a list this pair is left out uncounted, but each glVertex3f between them still counts
    // as a call left out.
    if (!listed(kListBegin)) begin_primitive(mode);
}
void GLAPIENTRY glEnd() {
    if (!listed(kListEnd)) end_primitive();
}
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (listed()) return;
    // The vertex takes the current normal as it is now, so glNormal3f must come before the
    // glVertex3f it belongs to.
    if (inside_begin()) add_vertex(x, y, z, state.current.normal);
    else ++counters.vertices_dropped;
}
void GLAPIENTRY glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    if (listed()) return;
    float* n = state.current.normal;
    n[0] = x, n[1] = y, n[2] = z;
}
void GLAPIENTRY glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    // A colour given inside a list is neither kept in the list nor latched now.
    if (!listed()) state.current.colour = {{r, g, b, a}};
}
void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    if (!listed()) state.current.texcoord = {{s, t, 0.0f, 1.0f}};
}
void GLAPIENTRY glTexCoord4fv(const GLfloat* v) {
    if (!listed()) state.current.texcoord = {{v[0], v[1], v[2], v[3]}};
}
void GLAPIENTRY glEnable(GLenum cap) {
    if (!listed(kListEnable, cap)) set_capability(cap, true);
}
void GLAPIENTRY glDisable(GLenum cap) {
    if (!listed(kListDisable, cap)) set_capability(cap, false);
}
void GLAPIENTRY glPushAttrib(GLbitfield mask) {
    if (!listed(kListPushAttrib, mask)) push_attrib(mask);
}
void GLAPIENTRY glPopAttrib() {
    if (!listed(kListPopAttrib)) pop_attrib();
}

void GLAPIENTRY glEnableClientState(GLenum array) {
    if (array == GL_VERTEX_ARRAY) state.arrays.vertex_on = true;
    if (array == GL_NORMAL_ARRAY) state.arrays.normal_on = true;
}
void GLAPIENTRY glDisableClientState(GLenum array) {
    if (array == GL_VERTEX_ARRAY) state.arrays.vertex_on = false;
    if (array == GL_NORMAL_ARRAY) state.arrays.normal_on = false;
}
void GLAPIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    // Three floats per vertex is what the layer reads; anything else draws nothing.
    state.arrays.vertices = size == 3 && type == GL_FLOAT ? static_cast<const float*>(pointer) : nullptr;
    // A stride of 0 means tightly packed, 12 bytes per vertex, so the stride is always a usable
    // byte step.
    state.arrays.vertex_stride = stride != 0 ? stride : GLsizei(3 * sizeof(float));
}
void GLAPIENTRY glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
    // Only the type is checked: the layer reads three floats per normal, and any other type draws
    // no normals.
    state.arrays.normals = type == GL_FLOAT ? static_cast<const float*>(pointer) : nullptr;
    state.arrays.normal_stride = stride != 0 ? stride : GLsizei(3 * sizeof(float));
}
void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (!listed()) draw_arrays(mode, first, count);
}

void GLAPIENTRY glMatrixMode(GLenum mode) {
    // Any mode but GL_PROJECTION, GL_TEXTURE included, selects the modelview stack.
    if (!listed()) state.matrices.mode = mode == GL_PROJECTION ? GL_PROJECTION : GL_MODELVIEW;
}
void GLAPIENTRY glLoadIdentity() {
    if (listed()) return;
    current_matrix() = kIdentity;
    matrix_changed();
}
void GLAPIENTRY glPushMatrix() {
    if (!listed()) push_matrix();
}
void GLAPIENTRY glPopMatrix() {
    if (!listed()) pop_matrix();
}
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    if (listed()) return;
    float* m = current_matrix().m;
    // The matrix is column-major, so multiplying on the right by a translation changes only column
    // 3, which becomes m·(x, y, z, 1). From identity, glTranslatef(1, 2, 3) leaves m[12..14] = 1,
    // 2, 3.
    for (int r = 0; r < 4; ++r) m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    matrix_changed();
}
void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (!listed()) rotate(angle, x, y, z);
}
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
    if (!listed()) perspective(fovy, aspect, z_near, z_far);
}

void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (listed() || light != GL_LIGHT0) return;
    Lighting& l = state.lighting;
    if (pname == GL_DIFFUSE) l.light0_diffuse = {{params[0], params[1], params[2], params[3]}};
    if (pname == GL_AMBIENT) l.light0_ambient = {{params[0], params[1], params[2], params[3]}};
    if (pname == GL_POSITION) {
        // Directional lights only (w = 0): the direction in eye space at the time of the call.
        const float* m = modelview().m;
        float d[3];
        for (int r = 0; r < 3; ++r) d[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2];
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero direction keeps the previous light direction rather than dividing by zero.
        if (length > 0.0f)
            for (int r = 0; r < 3; ++r) l.light0_direction[r] = d[r] / length;
    }
}
void GLAPIENTRY glTexGeni(GLenum coord, GLenum pname, GLint param) {
    if (listed() || pname != GL_TEXTURE_GEN_MODE) return;
    if (coord == GL_S) state.texgen.mode_s = param;
    if (coord == GL_T) state.texgen.mode_t = param;
}
void GLAPIENTRY glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
    if (listed() || pname != GL_OBJECT_PLANE) return;
    const Vec4 plane = {{params[0], params[1], params[2], params[3]}};
    if (coord == GL_S) state.texgen.plane_s = plane;
    if (coord == GL_T) state.texgen.plane_t = plane;
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    if (listed()) return;
    // The primitives held so far are sent first, so they draw with the texture they were given.
    flush_batch();
    if (target == GL_TEXTURE_2D) state.textures.bound = texture;
    es.BindTexture(target, gpu_texture(texture));
}
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    (void)internal_format;  // taken from the format, as ES wants it
    if (!listed()) tex_image_2d(target, level, width, height, border, format, type, pixels);
}
void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (listed()) return;
    flush_batch();
    Textures& t = state.textures;
    if (target == GL_TEXTURE_2D && pname == GL_TEXTURE_MIN_FILTER && t.bound < kTrackedTextures)
        t.unmipmapped[t.bound] = param == GL_NEAREST || param == GL_LINEAR;
    if (target == GL_TEXTURE_2D) keep_tex_parameter(pname, param);
    es.TexParameteri(target, pname, param);
}
void GLAPIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (listed()) return;
    flush_batch();
    es.BlendFunc(sfactor, dfactor);
}
// A clear covers the viewport only: the picture may be drawn into the lower-left part of a
// target allocated for the largest size, and clearing all of it every frame would cost as much
// as the largest picture's clear.
void GLAPIENTRY glClear(GLbitfield mask) {
    if (listed()) return;
    flush_batch();
    const GLint* v = state.viewport;
    // The scissor is on only around the clear, so the layer's draws never run with it on. A 320 x
    // 240 viewport in a 1280 x 960 target clears 76 800 pixels, not 1 228 800.
    es.Enable(GL_SCISSOR_TEST);
    es.Scissor(v[0], v[1], v[2], v[3]);
    es.Clear(mask);
    es.Disable(GL_SCISSOR_TEST);
}
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (listed()) return;
    flush_batch();
    GLint* v = state.viewport;
    v[0] = x, v[1] = y, v[2] = width, v[3] = height;
    es.Viewport(x, y, width, height);
}

// The list functions are not guarded by listed. new_list refuses a nested glNewList and counts it,
// and bitmap() counts a glBitmap outside a list.
GLuint GLAPIENTRY glGenLists(GLsizei range) { return gen_lists(range); }
void GLAPIENTRY glNewList(GLuint list, GLenum mode) { new_list(list, mode); }
void GLAPIENTRY glEndList() { end_list(); }
void GLAPIENTRY glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                         const GLubyte* bits) {
    bitmap(width, height, xorig, yorig, xmove, ymove, bits);
}
void GLAPIENTRY glListBase(GLuint base) {
    if (!listed()) list_base(base);
}
void GLAPIENTRY glCallList(GLuint list) {
    // Inside a list, glCallList and glCallLists are counted and dropped, so no list calls another.
    if (!listed()) call_list(list);
}
void GLAPIENTRY glCallLists(GLsizei n, GLenum type, const GLvoid* names) {
    if (!listed()) call_lists(n, type, names);
}
void GLAPIENTRY glRasterPos2f(GLfloat x, GLfloat y) {
    if (!listed()) raster_pos(x, y);
}

// Queries answer from the layer's record even while a list is compiled. The raster position comes
// back as window x and y, depth in [0, 1] and clip w. Any name the record does not hold is asked
// of ES.
void GLAPIENTRY glGetFloatv(GLenum pname, GLfloat* params) {
    const Raster& r = state.raster;
    switch (pname) {
        case GL_CURRENT_RASTER_TEXTURE_COORDS: copy4(params, r.texcoord.v); return;
        case GL_CURRENT_RASTER_COLOR: copy4(params, r.colour.v); return;
        case GL_CURRENT_RASTER_POSITION: {
            const float p[4] = {r.x, r.y, r.z, r.clip_w};
            copy4(params, p);
            return;
        }
        case GL_CURRENT_RASTER_POSITION_VALID: params[0] = r.valid ? 1.0f : 0.0f; return;
        case GL_CURRENT_COLOR: copy4(params, state.current.colour.v); return;
        case GL_CURRENT_TEXTURE_COORDS: copy4(params, state.current.texcoord.v); return;
        case GL_CURRENT_NORMAL: std::memcpy(params, state.current.normal, sizeof state.current.normal); return;
        case GL_MODELVIEW_MATRIX: std::memcpy(params, modelview().m, sizeof(Mat4)); return;
        case GL_PROJECTION_MATRIX: std::memcpy(params, projection().m, sizeof(Mat4)); return;
        default: es.GetFloatv(pname, params); return;
    }
}
// The record is kept for unpack_bits, which reads bitmap bits by it, and for restoring ES after
// atlas uploads. ES gets it too, for the texture uploads that use it.
void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    Unpack& u = state.unpack;
    switch (pname) {
        case GL_UNPACK_ALIGNMENT: u.alignment = param; break;
        case GL_UNPACK_ROW_LENGTH: u.row_length = param; break;
        case GL_UNPACK_SKIP_ROWS: u.skip_rows = param; break;
        case GL_UNPACK_SKIP_PIXELS: u.skip_pixels = param; break;
        default: break;
    }
    es.PixelStorei(pname, param);
}
void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             GLvoid* pixels) {
    // The held primitives are drawn first, so the pixels read include them.
    flush_batch();
    es.ReadPixels(x, y, width, height, format, type, pixels);
}
void GLAPIENTRY glFlush() {
    flush_batch();
    es.Flush();
}
void GLAPIENTRY glFinish() {
    flush_batch();
    es.Finish();
}

}  // namespace entry

// Built from the same list of entries as the legacy table, one pointer per entry, so each slot
// holds this layer's function of that name.
const Gl11 kLayerEntries = {
#define GLFIXED_LAYER(result, name, params, args) &entry::name,
    GLFIXED_GL11_ENTRIES(GLFIXED_LAYER)
#undef GLFIXED_LAYER
};

}  // namespace

bool layer_start(const Es3& functions) {
    // The table is set first because each start function below calls through it.
    es = functions;
    if (!batch_start() || !atlas_start() || !gpu_arrays_start()) return false;
    // Seeds the viewport record, which glClear scissors to and raster_pos maps into.
    es.GetIntegerv(GL_VIEWPORT, state.viewport);
    // Any error raised while the shader pair, buffers or atlas were made fails the start.
    return es.GetError() == GL_NO_ERROR;
}

bool layer_restart() {
    // After a loss every GPU object is gone, so bindings and batch are forgotten before anything
    // is made again.
    forget_bindings();
    reset_batch();
    reset_gpu_arrays();  // their buffers are new: every array is sent again
    // This must come before atlas_start. forget_bitmaps returns early when the atlas name is 0,
    // and here it still holds the old one, so the lists and shelf packing are emptied. atlas_start
    // then sets the atlas size to 0, so the next bitmap makes the atlas again.
    forget_bitmaps();
    if (!batch_start() || !atlas_start() || !gpu_arrays_start()) return false;
    make_textures_again();
    // What the GPU held of the record's state; the rest is sent with each draw.
    if (state.enables.blending) es.Enable(GL_BLEND);
    if (state.enables.depth_test) es.Enable(GL_DEPTH_TEST);
    const GLint* v = state.viewport;
    es.Viewport(v[0], v[1], v[2], v[3]);
    // The restored context has ES's default unpack state, and the record may differ from it, so it
    // is sent again.
    const Unpack& u = state.unpack;
    es.PixelStorei(GL_UNPACK_ALIGNMENT, u.alignment);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, u.row_length);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, u.skip_rows);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, u.skip_pixels);
    return es.GetError() == GL_NO_ERROR;
}

const Gl11& layer_entries() { return kLayerEntries; }

void layer_flush() { flush_batch(); }

}  // namespace glfixed
