#pragma once

// The windowed front end: an SDL window with a GL context, input from SDL
// into the engine's feed, and drawing of the engine's scene.

#include <filesystem>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/platform/gl_target.h"
#include "engine/platform/sdl_input.h"

struct SDL_Window;

namespace wobble {

class Engine;
class GlRenderer;

struct FrontendOptions {
    int width = 540;
    int height = 1170;
    bool gles = false;
    bool fullscreen = false;
    bool hidden = false;
};

class Frontend {
public:
    // Starts SDL video, opens the window and its GL context, and compiles
    // every shader; null with a message when any of it fails.
    static std::unique_ptr<Frontend> create(Engine& engine, const FrontendOptions& o, std::string& error);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // SDL events into the engine's input feed and focus; false once the
    // window was closed.
    bool pumpEvents();
    // Draws the engine's scene (3D, then the UI) and presents it;
    // beforeSwap runs once the picture is built, just before it is shown.
    void render(const std::function<void()>& beforeSwap = {});
    // The current frame as a PNG.
    bool screenshot(const std::filesystem::path& png, std::string& error);
    glm::ivec2 drawableSize() const;
    // True once the player has touched, clicked or pressed a key: a browser
    // lets sound start only after that.
    bool playerGestured() const { return input_.gestured(); }

    // Makes every GPU object again (after the context was lost).
    bool rebuildGpuResources();
    bool isGles() const { return gles_; }

private:
    explicit Frontend(Engine& engine);
    void toggleFullscreen();
    // The window takes up the fullscreen state the game asked the display
    // service for, once for each change of the request.
    void followDisplayRequests();
    void setFullscreen(bool on);
    // The window's size, or less when the display's resolution was lowered.
    glm::ivec2 renderSize() const;
    // Draws at the lowered size and stretches it over the window; false
    // when no target of that size can be had.
    bool renderLowered(glm::ivec2 size, glm::ivec2 window);
    // Swaps the frame onto the screen and keeps the frame timing.
    void present(double start, const std::function<void()>& beforeSwap);

    Engine* engine_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    SdlInput input_;
    GlTarget live_;    // multisampled frame, when the live view has samples
    GlTarget scaled_;  // the frame at a lowered resolution, before stretching
    bool scaledFailed_ = false;
    int samples_ = 0;
    bool liveChecked_ = false;
    bool gles_ = false;
    bool open_ = true;
    bool sdlStarted_ = false;
    std::optional<FullScreenRequests> fullScreenRequests_;

    // Frame timing, printed at exit when WOBBLE_FRAME_STATS is set.
    bool stats_ = false;
    double lastFrame_ = -1.0;
    std::vector<double> frameMs_, renderMs_;
    std::vector<double> passMs_[4];  // meshes, sky, effects, UI
};

}  // namespace wobble
