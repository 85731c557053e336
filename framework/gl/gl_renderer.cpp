/*
 * Draws the UI's clipped triangle meshes with one shader program and one vertex array, whose two
 * buffers are refilled for each primitive. init() must succeed before anything is drawn, and
 * update_texture() has to supply a texture before paint() can use it, since primitives with
 * unknown texture ids are skipped. paint_window() and paint_offscreen() both prepare and clear a
 * framebuffer and then go through paint(); the offscreen path also reads the pixels back and turns
 * them the right way up. GlWindowBackend adds the check for a lost context before a frame.
 */
#include "framework/gl/gl_renderer.h"

// Has to come before the GL headers: glext.h declares the functions newer than its base set only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "framework/editor-bridge/log.h"

namespace nimbo::gl {

namespace {

// Positions arrive in pixels from the top left and leave in clip space, with y flipped. On an 800
// by 600 screen, pixel (200, 150) becomes (-0.5, 0.5), and (0, 0) becomes the top left corner (-1,
// 1).
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Vertex colours and textures are both premultiplied, so their product is too.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag;
void main() { frag = v_color * texture(u_tex, v_uv); }
)";

// Gives 0 on failure, which GL never uses as a shader name, so callers can test the result
// directly.
GLuint compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

bool GlRenderer::init() {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
        // One of the two may have compiled, and it has to be deleted here because nothing else
        // holds its name.
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting an attached shader only marks it; GL keeps it until the program itself is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    // program_ stays set after a failed link, so destroy() can still delete it.
    if (!ok) return false;
    screen_uniform_ = glGetUniformLocation(program_, "u_screen");
    sampler_uniform_ = glGetUniformLocation(program_, "u_tex");

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    // The vertex array records the element buffer binding, the enabled attributes and, at each
    // glVertexAttribPointer call, the array buffer bound at that moment. Both buffers must
    // therefore be bound before the pointers are set.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const GLsizei stride = sizeof(ui::Vertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ui::Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ui::Vertex, u)));
    // Four bytes normalised to 0..1, so 255 reaches the shader as 1.0. The attribute numbers 0, 1
    // and 2 must match the layout locations in kVertexShader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ui::Vertex, color)));
    glBindVertexArray(0);
    return true;
}

// Names are zeroed after deletion and zero counts as none, so a second call does nothing.
void GlRenderer::destroy() {
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
    textures_.clear();
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    ebo_ = vbo_ = vao_ = program_ = 0;
}

void GlRenderer::update_texture(ui::TextureId id, const ui::ImageDelta& delta) {
    const ui::ColorImage& img = delta.image;
    // The driver reads width * height * 4 bytes whatever the vector holds, so a short buffer is
    // refused before it is uploaded. A 256 by 2 image needs 2048 bytes. Widening to size_t first
    // keeps the product from being worked out in 32 bits on 64-bit platforms.
    if (img.rgba.size() < std::size_t{img.width} * img.height * 4) return;
    // Rows are packed without padding; an alignment of 8 set elsewhere would make the driver
    // expect extra bytes after rows of odd width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Texture& t = textures_[id];
    if (!t.id) {
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, t.id);
    }
    // Without a position the delta is a whole image and replaces the storage, possibly at a new
    // size. The recorded width and height are the bounds that later patches are checked against.
    if (!delta.pos) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        t.width = img.width;
        t.height = img.height;
    } else if (delta.pos->first + img.width <= t.width && delta.pos->second + img.height <= t.height) {
        // A patch outside the texture is a mistake of the caller; it is dropped rather than
        // letting the driver write past the image.
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(delta.pos->first), static_cast<GLint>(delta.pos->second),
                        static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), GL_RGBA, GL_UNSIGNED_BYTE,
                        img.rgba.data());
    }
}

void GlRenderer::free_texture(ui::TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    glDeleteTextures(1, &it->second.id);
    textures_.erase(it);
}

void GlRenderer::paint(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width, std::uint32_t height) {
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Source colours are already multiplied by alpha, so they are added unscaled. Half-transparent
    // red (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    glUniform2f(screen_uniform_, static_cast<float>(width), static_cast<float>(height));
    // The sampler takes a texture unit index, not a texture name; 0 matches GL_TEXTURE0 on the
    // next line.
    glUniform1i(sampler_uniform_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    for (const ui::ClippedPrimitive& p : primitives) {
        auto tex = textures_.find(p.texture);
        if (tex == textures_.end() || p.indices.empty()) continue;
        // Clip rectangles are in pixels from the top; GL's scissor counts from the bottom.
        const float x0 = std::clamp(std::floor(p.clip.min.x), 0.0f, static_cast<float>(width));
        // Edges are rounded outward to whole pixels and clamped to the target. With height 60, a
        // clip from y 10.4 to 20.2 becomes 10 to 21, and the scissor starts at 60 - 21 = 39 and is
        // 11 high.
        const float y0 = std::clamp(std::floor(p.clip.min.y), 0.0f, static_cast<float>(height));
        const float x1 = std::clamp(std::ceil(p.clip.max.x), 0.0f, static_cast<float>(width));
        const float y1 = std::clamp(std::ceil(p.clip.max.y), 0.0f, static_cast<float>(height));
        // Clips wholly outside the target collapse to nothing in the clamp and are dropped here.
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(height) - y1),
                  static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
        glBindTexture(GL_TEXTURE_2D, tex->second.id);
        // Each primitive replaces the whole content of both buffers, so its indices count from its
        // own first vertex and need no offset.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.vertices.size() * sizeof(ui::Vertex)),
                     p.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.indices.size() * sizeof(std::uint32_t)),
                     p.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    // glClear obeys the scissor, so leaving it on would confine a later clear to the last clip
    // rectangle.
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::paint_window(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width,
                              std::uint32_t height, unsigned framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    paint(primitives, width, height);
}

std::optional<RgbaImage> GlRenderer::paint_offscreen(const std::vector<ui::ClippedPrimitive>& primitives,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::array<float, 4> clear) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // Checked before anything is allocated; a zero size is refused as well.
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(limit) ||
        height > static_cast<std::uint32_t>(limit))
        return std::nullopt;
    OffscreenTarget target;
    std::optional<RgbaImage> image;
    if (target.bind(width, height)) {
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        paint(primitives, width, height);
        const std::size_t row = std::size_t{width} * 4;
        std::vector<std::uint8_t> bottom_up(row * height);
        // Packs the rows without padding, matching the size of bottom_up.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                     bottom_up.data());
        // The flag covers GL calls since errors were last read, so an earlier failed upload or
        // draw also leaves the image empty.
        if (glGetError() == GL_NO_ERROR) {
            // GL reads from the bottom row up; images here run top to bottom.
            image = RgbaImage{width, height, std::vector<std::uint8_t>(row * height)};
            // With height 3, output row 0 comes from row 2 of the read-back, row 1 from row 1 and
            // row 2 from row 0.
            for (std::uint32_t y = 0; y < height; ++y)
                std::memcpy(image->pixels.data() + y * row, bottom_up.data() + (height - 1 - y) * row, row);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.release();
    return image;
}

bool OffscreenTarget::bind(std::uint32_t width, std::uint32_t height) {
    if (framebuffer_ && width == width_ && height == height_) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return true;
    }
    // Drops the target of the old size first, since the names below are overwritten.
    release();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        release();
        return false;
    }
    // Recorded only once the framebuffer is complete, so the reuse check above cannot match a
    // failed attempt.
    width_ = width;
    height_ = height;
    return true;
}

void OffscreenTarget::release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    width_ = height_ = 0;
}

std::uint32_t GlWindowBackend::max_texture_size() const {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // If the query leaves the limit at 0, the answer is 1, so callers never get zero or a negative
    // number turned huge.
    return static_cast<std::uint32_t>(std::max(limit, 1));
}

Acquire GlWindowBackend::acquire() {
    // Asked before drawing: a lost context is flagged and logged, and the frame is skipped.
    if (context_lost()) {
        report_lost("context reset");
        return Acquire::Skip;
    }
    return Acquire::Ok;
}

// Sends on commands already queued, such as texture uploads, though nothing is presented.
void GlWindowBackend::skip() { glFlush(); }

void GlWindowBackend::report_lost(const char* how) {
    // The flag may be unset, in which case the loss is only logged.
    if (lost_) *lost_ = true;
    std::string line = "GPU device lost - ";
    line += how;
    log::write(log::Level::Warning, log::kRendererTarget, line);
}

}  // namespace nimbo::gl
