#pragma once

// SDL's events as the game sees them: pointer positions in drawable pixels
// with y up, touches with fingers numbered from 0, the Back key as Escape,
// and the window's focus as the engine's. Kept apart from the window so the
// rules can be checked with made-up events.

#include <glm/vec2.hpp>
#include <map>
#include <string>

#include "engine/core/synthetic_drag.h"

union SDL_Event;

namespace wobble {

class Engine;

class SdlInput {
public:
    // What the window itself must do about an event.
    enum class WindowAction { None, Close, ToggleFullscreen, RebuildGpu };

    explicit SdlInput(Engine& engine) : engine_(engine) {}

    // The window's size in screen units and its drawable size in pixels
    // (they differ on a high-density display).
    WindowAction handle(const SDL_Event& e, glm::ivec2 windowSize, glm::ivec2 drawableSize);
    // After the frame's events: this frame's part of a keyboard drag.
    void endFrame(glm::ivec2 drawableSize);

    // True once the player has touched, clicked or pressed a key.
    bool gestured() const { return gestured_; }
    // A page opened in a hidden tab is told so once, not by an event.
    void setVisible(bool visible);

    // The engine's lower-case key name of an SDL key code; empty for keys the
    // game never reads.
    static std::string keyName(int sdlKeycode);

private:
    int fingerSlot(long long sdlFinger);
    // The game runs while the window has focus and can be seen.
    void updateFocus();

    Engine& engine_;
    KeyDrag keyDrag_;
    std::map<long long, int> fingers_;
    int nextFinger_ = 0;
    bool gestured_ = false;
    bool windowFocus_ = true;
    bool visible_ = true;
};

}  // namespace wobble
