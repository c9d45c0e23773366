#include "engine/platform/frontend.h"

#include "engine/platform/sdl_library.h"
#include "engine/platform/gl_api.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/gl_renderer.h"
#include "engine/platform/gl_target.h"
#include "engine/present/ui.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace wobble {

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Taken while the program's statics are set up, before main(): the start
// the first frame's delay is counted from.
const double kProgramStartMs = nowMs();

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

SDL_Window* openWindow(const FrontendOptions& o, SDL_GLContext& context) {
    sdl().SDL_GL_ResetAttributes();
    if (o.gles) {
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    }
    sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = sdl().SDL_CreateWindow("Wobble Lanes", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                     o.height, flags);
    if (!w) return nullptr;
    context = sdl().SDL_GL_CreateContext(w);
    if (!context) {
        sdl().SDL_DestroyWindow(w);
        return nullptr;
    }
    return w;
}

// Multisampling smooths the primitives' edges. A GPU does it for little;
// a software rasteriser pays for every sample on the CPU, so there the live
// view goes without (WOBBLE_MSAA=N overrides either way).
int liveSamples(bool software) {
    if (const char* s = std::getenv("WOBBLE_MSAA")) return std::clamp(std::atoi(s), 0, 8);
    return software ? 0 : 4;
}

#ifdef __EMSCRIPTEN__
// A browser names its renderer only as "WebGL" unless asked through the debug
// extension; the answer may be empty where the browser withholds it.
EM_JS(char*, unmaskedRenderer, (), {
    var gl = GLctx;
    var ext = gl && gl.getExtension("WEBGL_debug_renderer_info");
    var name = ext ? String(gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) || "") : "";
    var size = lengthBytesUTF8(name) + 1;
    var out = _malloc(size);
    stringToUTF8(name, out, size);
    return out;
});
#endif

std::string rendererName() {
#ifdef __EMSCRIPTEN__
    char* unmasked = unmaskedRenderer();
    std::string name = unmasked;
    std::free(unmasked);
    if (!name.empty()) return name;
#endif
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r ? r : "";
}

bool softwareRenderer() {
    const std::string name = rendererName();
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

int clampSamples(int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return std::clamp(samples, 0, static_cast<int>(most));
}

}  // namespace

std::unique_ptr<Frontend> Frontend::create(Engine& engine, const FrontendOptions& o, std::string& error) {
    if (!loadSdl(error)) return nullptr;
    // Each physical action is seen once: no mouse events made up from
    // touches, nor touches from the mouse.
    sdl().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
#ifdef __ANDROID__
    sdl().SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
#endif
    std::unique_ptr<Frontend> f(new Frontend(engine));
    if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video: ") + sdl().SDL_GetError();
        return nullptr;
    }
    f->sdlStarted_ = true;
    FrontendOptions wanted = o;
#ifdef __EMSCRIPTEN__
    // WebGL 2 is the only context a page gets: OpenGL ES 3.0.
    wanted.gles = true;
#endif
    f->gles_ = wanted.gles;
    SDL_GLContext context = nullptr;
    f->window_ = openWindow(wanted, context);
    if (!f->window_) {
        error = std::string(wanted.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " window: " + sdl().SDL_GetError();
        return nullptr;
    }
    f->context_ = context;
    sdl().SDL_GL_MakeCurrent(f->window_, context);
    if (const Display* display = engine.services().get<Display>()) f->fullScreenRequests_.emplace(*display);
    f->stats_ = std::getenv("WOBBLE_FRAME_STATS") != nullptr;
#ifdef __EMSCRIPTEN__
    // The browser paces frames itself (one per display refresh) and WebGL 2
    // is OpenGL ES 3.0 by definition: nothing to set or check. A page opened
    // in a hidden tab gets no event saying so; it is asked once here.
    f->input_.setVisible(EM_ASM_INT({ return document.visibilityState !== "hidden"; }) != 0);
#else
    // Frame statistics measure the renderer, not the display's refresh.
    if (f->stats_ || sdl().SDL_GL_SetSwapInterval(-1) != 0) sdl().SDL_GL_SetSwapInterval(f->stats_ ? 0 : 1);

    const int version = epoxy_gl_version();
    if (o.gles ? (epoxy_is_desktop_gl() || version < 30) : (!epoxy_is_desktop_gl() || version < 33)) {
        error = "the context offers GL version " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                (epoxy_is_desktop_gl() ? "" : " ES");
        return nullptr;
    }
#endif
    f->renderer_ = GlRenderer::create(f->gles_, error);
    if (!f->renderer_) return nullptr;
    f->samples_ = clampSamples(liveSamples(softwareRenderer()));
    if (const char* mode = std::getenv("WOBBLE_FRAME_STATS"); mode && std::string(mode) == "passes")
        f->renderer_->setPassTiming(true);
    if (f->stats_)
        std::fprintf(stderr, "frontend: %s, %s, %d samples\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                     rendererName().c_str(), f->samples_);
    return f;
}

Frontend::Frontend(Engine& engine) : engine_(&engine), input_(engine) {}

Frontend::~Frontend() {
    if (stats_ && frameMs_.size() > 20) {
        // The first frames warm caches and compile shader variants.
        std::vector<double> frames(frameMs_.begin() + 10, frameMs_.end());
        std::vector<double> renders(renderMs_.begin() + 10, renderMs_.end());
        const auto& s = renderer_ ? renderer_->stats() : GlRenderer::Stats{};
        std::fprintf(stderr,
                     "frame stats: %zu frames, frame median %.2f ms p95 %.2f ms, render median %.2f ms p95 %.2f ms; "
                     "last frame: %d mesh instances (%d culled, %d in full detail, %d triangles), %d particles, %d ui quads, "
                     "%d draw calls\n",
                     frames.size(), percentile(frames, 0.5), percentile(frames, 0.95), percentile(renders, 0.5),
                     percentile(renders, 0.95), s.meshInstances, s.culled, s.fullDetail, s.triangles, s.particles, s.uiQuads,
                     s.drawCalls);
        if (!passMs_[0].empty())
            std::fprintf(stderr, "pass medians: meshes %.2f ms, sky %.2f ms, effects %.2f ms, ui %.2f ms\n",
                         percentile(passMs_[0], 0.5), percentile(passMs_[1], 0.5), percentile(passMs_[2], 0.5),
                         percentile(passMs_[3], 0.5));
    }
    if (context_) {
        sdl().SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
        renderer_.reset();
        live_.release();
        scaled_.release();
        sdl().SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) sdl().SDL_DestroyWindow(window_);
    if (sdlStarted_) sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 Frontend::drawableSize() const {
    int w = 0, h = 0;
    sdl().SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void Frontend::toggleFullscreen() {
    const bool full = (sdl().SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl().SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Frontend::followDisplayRequests() {
    const Display* display = engine_->services().get<Display>();
    if (!display) return;
    // A display provided after the window opened: whatever it holds by
    // now was asked of it.
    if (!fullScreenRequests_) fullScreenRequests_.emplace();
    if (const std::optional<bool> full = fullScreenRequests_->next(*display)) setFullscreen(*full);
}

void Frontend::setFullscreen(bool on) {
#ifdef __EMSCRIPTEN__
    // A page may enter fullscreen only inside the handler of a player's
    // gesture; a request from a frame is refused, and deferring it would
    // turn some later, unrelated tap into a fullscreen switch. The canvas
    // already fills a phone's screen, so the page stays as it is.
    (void)on;
#else
    // The desktop kind keeps the display's own mode: no mode switch, and the
    // lowered resolution is drawn at its share of the larger window.
    if (sdl().SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        engine_->log().warning(std::string("window: cannot ") + (on ? "enter" : "leave") +
                               " fullscreen: " + sdl().SDL_GetError());
        return;
    }
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(sdl().SDL_GetWindowFlags(window_)));
    engine_->log().info(std::string("window: fullscreen ") + (on ? "on" : "off") +
                        " as the display was asked (SDL window flags " + flags + ")");
#endif
}

bool Frontend::rebuildGpuResources() {
    sdl().SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    std::string error;
    live_.release();
    scaled_.release();
    scaledFailed_ = false;
    liveChecked_ = false;
    if (renderer_ && renderer_->rebuild(error)) return true;
    engine_->log().warning("renderer: cannot rebuild GPU resources: " + error);
    return false;
}

bool Frontend::pumpEvents() {
    SDL_Event e;
    while (sdl().SDL_PollEvent(&e)) {
        glm::ivec2 window(1);
        sdl().SDL_GetWindowSize(window_, &window.x, &window.y);
        switch (input_.handle(e, window, drawableSize())) {
            case SdlInput::WindowAction::Close: open_ = false; break;
            case SdlInput::WindowAction::ToggleFullscreen: toggleFullscreen(); break;
            case SdlInput::WindowAction::RebuildGpu: rebuildGpuResources(); break;
            case SdlInput::WindowAction::None: break;
        }
    }
    input_.endFrame(drawableSize());
    // Hit testing in this frame's ticks sees the window as it is now.
    for (Canvas* c : engine_->scene().findComponents<Canvas>()) c->setScreenSize(glm::vec2(drawableSize()));
    return open_;
}

glm::ivec2 Frontend::renderSize() const {
    const glm::ivec2 window = drawableSize();
    const Display* display = engine_->services().get<Display>();
    return display ? renderSizeFor(window, display->nativeSize(), display->resolution()) : window;
}

bool Frontend::renderLowered(glm::ivec2 size, glm::ivec2 window) {
    if (scaledFailed_) return false;
    if (!scaled_.ensure(size, samples_) && !(samples_ > 0 && scaled_.ensure(size, 0))) {
        engine_->log().warning("renderer: no target for the lowered resolution; drawing at the window's size");
        scaledFailed_ = true;
        return false;
    }
    scaled_.bind();
    renderer_->render(engine_->scene(), size, window);
    scaled_.blitScaledTo(0, window);
    return true;
}

void Frontend::render(const std::function<void()>& beforeSwap) {
    // Before drawing, so the frame after the request is drawn at the
    // window's new size.
    followDisplayRequests();
    const double start = nowMs();
    const glm::ivec2 window = drawableSize();
    const glm::ivec2 lowered = renderSize();
    if (lowered != window && renderLowered(lowered, window)) {
        present(start, beforeSwap);
        return;
    }
    scaled_.release();
    const glm::ivec2 size = window;
    if (samples_ > 0 && !live_.ensure(size, samples_)) {
        engine_->log().warning("renderer: no multisampled target; drawing without");
        samples_ = 0;
    }
    if (samples_ > 0) {
        live_.bind();
        renderer_->render(engine_->scene(), size);
        while (!liveChecked_ && glGetError() != GL_NO_ERROR) {
        }
        live_.blitTo(0);
        // A window whose buffer cannot take the copy would stay black: the
        // first frame checks, and falls back to drawing straight into it.
        if (!liveChecked_) {
            liveChecked_ = true;
            if (glGetError() != GL_NO_ERROR) {
                engine_->log().warning("renderer: cannot copy the multisampled frame to the window; drawing without");
                samples_ = 0;
                live_.release();
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                renderer_->render(engine_->scene(), size);
            }
        }
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer_->render(engine_->scene(), size);
    }
    present(start, beforeSwap);
}

void Frontend::present(double start, const std::function<void()>& beforeSwap) {
    if (beforeSwap) beforeSwap();
    sdl().SDL_GL_SwapWindow(window_);
    if (stats_) {
        const double end = nowMs();
        if (lastFrame_ >= 0.0)
            frameMs_.push_back(end - lastFrame_);
        else
            std::fprintf(stderr, "frame stats: first frame shown %.0f ms after start\n", end - kProgramStartMs);
        renderMs_.push_back(end - start);
        lastFrame_ = end;
        const GlRenderer::Stats& st = renderer_->stats();
        if (st.meshMs + st.uiMs > 0.0) {
            passMs_[0].push_back(st.meshMs);
            passMs_[1].push_back(st.skyMs);
            passMs_[2].push_back(st.effectsMs);
            passMs_[3].push_back(st.uiMs);
        }
    }
}

bool Frontend::screenshot(const std::filesystem::path& png, std::string& error) {
    const glm::ivec2 size = drawableSize();
    if (size.x <= 0 || size.y <= 0) {
        error = "the window has no drawable area";
        return false;
    }
    // The frame is drawn again into an offscreen target: what a window's
    // back buffer holds after a swap is undefined, and a covered or hidden
    // window may not own its pixels at all. A picture is worth the samples
    // even where the live view goes without.
    // At a lowered resolution the frame is drawn at that size and stretched
    // over the window's, so the picture shows what the window shows.
    const glm::ivec2 drawn = renderSize();
    GlTarget shot, stretched;
    std::vector<unsigned char> rgba;
    bool ok = shot.ensure(drawn, clampSamples(std::max(samples_, 4))) || shot.ensure(drawn, 0);
    if (ok) {
        shot.bind();
        renderer_->render(engine_->scene(), drawn, size);
        if (drawn == size) {
            ok = shot.read(rgba);
        } else {
            ok = stretched.ensure(size, 0);
            if (ok) {
                shot.blitScaledTo(stretched.framebuffer(), size);
                ok = stretched.read(rgba);
            }
        }
    }
    shot.release();
    stretched.release();
    if (!ok) {
        error = "cannot read the frame back from the GPU";
        return false;
    }
    // GL rows run bottom-up, PNG rows top-down; alpha is dropped because
    // blending leaves it meaningless for a picture.
    const auto w = static_cast<size_t>(size.x), h = static_cast<size_t>(size.y);
    std::vector<unsigned char> rgb(w * h * 3);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (size_t c = 0; c < 3; ++c) rgb[(y * w + x) * 3 + c] = rgba[((h - 1 - y) * w + x) * 4 + c];
    if (!stbi_write_png(png.string().c_str(), size.x, size.y, 3, rgb.data(), size.x * 3)) {
        error = "cannot write " + png.string();
        return false;
    }
    return true;
}

}  // namespace wobble
