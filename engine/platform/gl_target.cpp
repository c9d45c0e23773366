/*
 * Builds an offscreen framebuffer out of renderbuffers and moves its colour picture to another
 * framebuffer or into memory. ensure must succeed before the other calls have a picture to work
 * on. With samples above 0 there are two framebuffers: drawing goes to fbo_, and every way out
 * first runs resolve and then takes the picture from resolveFbo_. With 0 samples fbo_ serves both
 * purposes. The copying methods leave framebuffer 0 bound, so bind must be called again before
 * more drawing.
 */
#include "engine/platform/gl_target.h"

#include "engine/platform/gl_api.h"

namespace wobble {

void GlTarget::release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
    for (unsigned* rb : {&color_, &depth_, &resolveColor_})
        if (*rb) glDeleteRenderbuffers(1, rb);
    // Zeroed names make a second release do nothing, as when the destructor follows a failed
    // ensure, and a zero fbo_ makes the next ensure build again.
    fbo_ = color_ = depth_ = resolveFbo_ = resolveColor_ = 0;
    size_ = glm::ivec2(0);
    samples_ = -1;
}

bool GlTarget::ensure(glm::ivec2 size, int samples) {
    if (size == size_ && samples == samples_ && fbo_) return true;
    // The old picture is lost here, even if building the new one fails.
    release();
    if (size.x <= 0 || size.y <= 0) return false;
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    // A count of 0 gives ordinary single-sampled storage, so one path serves both kinds. Colour
    // and depth must have the same count for the framebuffer to be complete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok && samples > 0) {
        // Samples cannot be read directly; they are resolved into this first.
        glGenFramebuffers(1, &resolveFbo_);
        glGenRenderbuffers(1, &resolveColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        release();
        return false;
    }
    // Recorded only on success, so a refused combination is tried again on the next call.
    size_ = size;
    samples_ = samples;
    return true;
}

void GlTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

namespace {
void copy(unsigned from, unsigned to, glm::ivec2 size, glm::ivec2 toSize, unsigned filter) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, toSize.x, toSize.y, GL_COLOR_BUFFER_BIT, filter);
}
// Same size and no filtering, as GL requires when samples are resolved.
void copy(unsigned from, unsigned to, glm::ivec2 size) { copy(from, to, size, size, GL_NEAREST); }
}  // namespace

void GlTarget::resolve() const {
    if (samples_ > 0) copy(fbo_, resolveFbo_, size_);
}

void GlTarget::blitTo(unsigned target) const {
    // Resolving samples demands identical formats on both sides, which a
    // window's own buffer (RGB, or another layout) need not have; a plain
    // copy from the resolved image may convert.
    resolve();
    copy(samples_ > 0 ? resolveFbo_ : fbo_, target, size_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlTarget::blitScaledTo(unsigned target, glm::ivec2 targetSize) const {
    // A multisampled source cannot be stretched; its resolved image can.
    resolve();
    // At equal sizes the pixels are copied exactly; smoothing is only for a real change of size.
    copy(samples_ > 0 ? resolveFbo_ : fbo_, target, size_, targetSize, size_ == targetSize ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlTarget::read(std::vector<uint8_t>& rgba) {
    if (!fbo_) return false;
    // Errors left by earlier GL calls are drained first, so the result at the end speaks for this
    // read alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    resolve();
    const unsigned source = samples_ > 0 ? resolveFbo_ : fbo_;
    // Four bytes a pixel, so 640 by 480 needs 1,228,800; widening before the multiplication keeps
    // large sizes from overflowing int.
    rgba.assign(static_cast<size_t>(size_.x) * static_cast<size_t>(size_.y) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace wobble
