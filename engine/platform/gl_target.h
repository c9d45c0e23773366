#pragma once

// An offscreen colour and depth target, multisampled or not, that can be
// resolved onto another framebuffer or read back as pixels.

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

namespace wobble {

class GlTarget {
public:
    GlTarget() = default;
    ~GlTarget() { release(); }
    GlTarget(const GlTarget&) = delete;
    GlTarget& operator=(const GlTarget&) = delete;

    // Makes the target the given size and sample count (0: plain), keeping
    // it when nothing changed; false if the GPU refuses the combination.
    bool ensure(glm::ivec2 size, int samples);
    // Binds it as the framebuffer to draw into.
    void bind() const;
    // Copies (and resolves) the picture into framebuffer `target`.
    void blitTo(unsigned target) const;
    // The same, stretched over `targetSize` pixels with smoothing: a frame
    // drawn at a lowered resolution fills the whole window.
    void blitScaledTo(unsigned target, glm::ivec2 targetSize) const;
    // The framebuffer to draw into (0 while none exists).
    unsigned framebuffer() const { return fbo_; }
    // The picture as RGBA rows, bottom row first.
    bool read(std::vector<uint8_t>& rgba);
    glm::ivec2 size() const { return size_; }

    // Deletes the GL objects. After a lost context they are gone already;
    // deleting stale names is harmless.
    void release();

private:
    void resolve() const;

    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    unsigned resolveFbo_ = 0, resolveColor_ = 0;
    glm::ivec2 size_{0};
    int samples_ = -1;
};

}  // namespace wobble
