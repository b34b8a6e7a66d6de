// Offscreen target shared by the SDL2, headless and web backends. Main thread.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/common/offscreen.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace offscreen {
namespace {

// Two colour buffers take turns: a change of view scales the live one into the other, which
// then becomes the live one (a blit within one buffer may not overlap itself).
GLuint framebuffer;
GLuint scratch_framebuffer;
GLuint colour_buffers[2];
int live;  // which of colour_buffers the target draws into
bool scratch_made;
GLuint depth_buffer;
int capacity_w = platform::kPictureWidth;
int capacity_h = platform::kPictureHeight;
int view_w = platform::kPictureWidth;
int view_h = platform::kPictureHeight;

bool attach_depth(GLenum format) {
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, capacity_w, capacity_h);
    if (glGetError() != GL_NO_ERROR) return false;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void make_scratch() {
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffers[1 - live]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, capacity_w, capacity_h);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffers[1 - live]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    scratch_made = true;
}

}  // namespace

bool create(int width, int height, bool changes_size) {
    while (glGetError() != GL_NO_ERROR) {
    }
    if (framebuffer == 0) {
        glGenFramebuffers(1, &framebuffer);
        glGenFramebuffers(1, &scratch_framebuffer);
        glGenRenderbuffers(2, colour_buffers);
        glGenRenderbuffers(1, &depth_buffer);
    }
    capacity_w = view_w = width;
    capacity_h = view_h = height;
    scratch_made = false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffers[live]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffers[live]);
    // OpenGL ES 3 has no 32-bit fixed-point depth (asking leaves an error a browser prints); its
    // 32-bit float depth keeps the layer's depth tests as fine as legacy GL's.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool es = version != nullptr && std::strncmp(version, "OpenGL ES", 9) == 0;
    if ((es || !attach_depth(GL_DEPTH_COMPONENT32)) && !attach_depth(GL_DEPTH_COMPONENT32F) &&
        !attach_depth(GL_DEPTH_COMPONENT24))
        return false;
    if (changes_size) make_scratch();
    glViewport(0, 0, width, height);
    // Start from black, as a freshly cleared window would.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return glGetError() == GL_NO_ERROR;
}

bool make_again() {
    const int w = view_w, h = view_h;
    framebuffer = 0;  // the old names died with the context
    live = 0;
    if (!create(capacity_w, capacity_h, scratch_made)) return false;
    // Black all over, so the view needs no scaling into.
    view_w = w;
    view_h = h;
    glViewport(0, 0, w, h);
    return true;
}

int capacity_width() { return capacity_w; }
int capacity_height() { return capacity_h; }

void set_view(int width, int height) {
    if (width == view_w && height == view_h) return;
    if (!scratch_made) make_scratch();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch_framebuffer);
    glBlitFramebuffer(0, 0, view_w, view_h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The scaled picture's buffer becomes the target's colour; the old one the scratch.
    live = 1 - live;
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffers[1 - live]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffers[live]);
    view_w = width;
    view_h = height;
    glViewport(0, 0, width, height);
}

void blit_to_window(const picture_size::Placement& p, int window_width, int window_height) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The clear colour is the demo's (never changed from black); only the bars need it. The
    // layer clears the viewport only, so the viewport is the window's for it. QUIRK: cleared
    // even where the picture covers the window: Chromium wipes a canvas it has shown at the next
    // clear, draw or read, not at a blit, so a blit alone would be wiped before it is shown.
    glViewport(0, 0, window_width, window_height);
    glClear(GL_COLOR_BUFFER_BIT);
    // At one texel a pixel, linear filtering weighs only the texel under each pixel's centre: the
    // nearest texel is the same copy, without the filter's work (a quarter of a copy's time on
    // SwiftShader).
    const GLenum filter = p.width == view_w && p.height == view_h ? GL_NEAREST : GL_LINEAR;
    glBlitFramebuffer(0, 0, view_w, view_h, p.x, p.y, p.x + p.width, p.y + p.height, GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, view_w, view_h);
}

void read(uint8_t* rgba) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view_w, view_h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace offscreen
