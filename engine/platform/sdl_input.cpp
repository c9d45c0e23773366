/*
 * Translates each SDL event into calls on the engine's input feed or its focus, and returns what
 * is left for the window to do. handle is meant to run for each event of a frame and endFrame once
 * after them, because key presses only queue drags and endFrame plays them. Window focus and
 * visibility are kept as two flags, which updateFocus combines for the engine. Touches keep a
 * number in fingers_ from their first event until the finger lifts.
 */
#include "engine/platform/sdl_input.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/engine.h"

namespace wobble {

std::string SdlInput::keyName(int sdlKeycode) {
    const SDL_Keycode k = sdlKeycode;
    // SDL's codes for letters and digits are their ASCII values, so the cast gives the name
    // itself, such as "a" or "7". Letters stay lower case even with Shift held.
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return std::string(1, static_cast<char>(k));
    switch (k) {
        case SDLK_SPACE: return "space";
        // The Android Back key and Escape are the same key to the game.
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "escape";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_F11: return "f11";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "return";
        case SDLK_TAB: return "tab";
        case SDLK_BACKSPACE: return "backspace";
        default: return {};
    }
}

// Gives a finger its number, making one at first sight. Numbers are not handed out twice: if
// fingers 0 and 1 are down and 0 lifts, the next touch becomes 2.
int SdlInput::fingerSlot(long long sdlFinger) {
    auto it = fingers_.find(sdlFinger);
    if (it != fingers_.end()) return it->second;
    return fingers_[sdlFinger] = nextFinger_++;
}

// Both flags must hold, so gaining focus while hidden does not wake the game, nor does being shown
// without focus.
void SdlInput::updateFocus() { engine_.setFocused(windowFocus_ && visible_); }

void SdlInput::setVisible(bool visible) {
    visible_ = visible;
    updateFocus();
}

SdlInput::WindowAction SdlInput::handle(const SDL_Event& e, glm::ivec2 windowSize, glm::ivec2 drawableSize) {
    InputFeed& feed = engine_.inputFeed();
    const glm::vec2 d(drawableSize);
    // Drawable pixels with y up, whatever the display's pixel density.
    auto toPixels = [&](int x, int y) {
        // The lower bound of 1 avoids dividing by zero for a window without size. With a window of
        // 800 by 600 and a drawable of 1600 by 1200, the point (100, 50) becomes (200, 1100).
        const float sx = d.x / static_cast<float>(std::max(windowSize.x, 1));
        const float sy = d.y / static_cast<float>(std::max(windowSize.y, 1));
        return glm::vec2(static_cast<float>(x) * sx, d.y - static_cast<float>(y) * sy);
    };
    switch (e.type) {
        case SDL_QUIT: return WindowAction::Close;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return WindowAction::Close;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) windowFocus_ = false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) windowFocus_ = true;
#ifdef __EMSCRIPTEN__
            // A hidden tab may keep its window's focus; it must pause all the same.
            if (e.window.event == SDL_WINDOWEVENT_HIDDEN) visible_ = false;
            if (e.window.event == SDL_WINDOWEVENT_SHOWN) visible_ = true;
#endif
            // Runs for other window events too, such as a resize; they just repeat the current
            // state to the engine.
            updateFocus();
            return WindowAction::None;
        case SDL_APP_WILLENTERBACKGROUND: engine_.setFocused(false); return WindowAction::None;
        case SDL_APP_DIDENTERFOREGROUND:
            engine_.setFocused(true);
#ifdef __ANDROID__
            // Android may have destroyed the context while in the background.
            return WindowAction::RebuildGpu;
#else
            return WindowAction::None;
#endif
        case SDL_RENDER_DEVICE_RESET: return WindowAction::RebuildGpu;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const std::string name = keyName(e.key.keysym.sym);
            if (name.empty()) return WindowAction::None;
            if (e.type == SDL_KEYUP) {
                // Releasing a key does not cut short the drag it began; that runs to its own end.
                feed.keyUp(name);
                return WindowAction::None;
            }
            // A held key is one press, not a stream of them.
            if (e.key.repeat) return WindowAction::None;
            // Set only after the checks above, so unnamed keys and repeats do not count as a
            // gesture.
            gestured_ = true;
            feed.keyDown(name);
            // A drag key reaches the game twice: as a key now, and as pointer movement over the
            // coming frames.
            keyDrag_.keyPressed(name, engine_.playOptions().keys);
            return e.key.keysym.sym == SDLK_F11 ? WindowAction::ToggleFullscreen : WindowAction::None;
        }
        // Each physical action is seen once: a touch arrives as a touch, and
        // the mouse events SDL may make up from it are dropped.
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return WindowAction::None;
            feed.mouseMove(toPixels(e.motion.x, e.motion.y));
            return WindowAction::None;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return WindowAction::None;
            const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                               : e.button.button == SDL_BUTTON_RIGHT ? 1
                               : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                      : -1;
            // Extra buttons are dropped before they can move the pointer or count as a gesture.
            if (button < 0) return WindowAction::None;
            if (e.type == SDL_MOUSEBUTTONDOWN) gestured_ = true;
            // The position goes first, so the press or release lands where it happened even if no
            // motion event came before it.
            feed.mouseMove(toPixels(e.button.x, e.button.y));
            feed.mouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            return WindowAction::None;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touch coordinates are 0..1 of the window, y down.
            const glm::vec2 p{e.tfinger.x * d.x, (1.0f - e.tfinger.y) * d.y};
            const int id = fingerSlot(static_cast<long long>(e.tfinger.fingerId));
            if (e.type == SDL_FINGERDOWN) {
                gestured_ = true;
                feed.touchDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                feed.touchMove(id, p);
            } else {
                feed.touchUp(id, p);
                // Forgotten only after touchUp has used the number. SDL may use the same finger id
                // for a later touch, which then counts as a new finger.
                fingers_.erase(static_cast<long long>(e.tfinger.fingerId));
            }
            return WindowAction::None;
        }
        default: return WindowAction::None;
    }
}

// The drawable size puts the drag in the same pixels as the mouse and touch positions. Without
// this call each frame, a queued drag would not advance and a pressed one would stay down.
void SdlInput::endFrame(glm::ivec2 drawableSize) { keyDrag_.step(engine_.inputFeed(), glm::vec2(drawableSize)); }

}  // namespace wobble
