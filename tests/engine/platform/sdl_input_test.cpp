/*
 * Checks how SDL events become engine input and window actions. Each test builds a bare SDL_Event,
 * passes it to the translator through send(), and reads the outcome from the engine or from the
 * returned WindowAction. Touches, mouse and keys are read after frame() has run, while focus is
 * checked straight after the event. Fingers arrive as fractions of the window and the mouse in
 * window units, but both are expected in drawable pixels counted from the bottom.
 */
#include "engine/platform/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace wobble {
namespace {

// Made-up SDL events through the translation, then one engine frame to
// latch what they fed. The window is 270 x 585 screen units drawn on
// 540 x 1170 pixels, as on a display of twice the density.
struct SdlInputTest : ::testing::Test {
    Engine engine;
    // Takes the engine by reference, so engine must stay declared first: members are constructed
    // in declaration order.
    SdlInput input{engine};
    const glm::ivec2 window{270, 585};
    const glm::ivec2 drawable{540, 1170};

    SdlInput::WindowAction send(SDL_Event e) { return input.handle(e, window, drawable); }
    // endFrame() has to come before engine.frame(), so that the frame being run already sees the
    // events sent since the last one.
    void frame() {
        input.endFrame(drawable);
        engine.frame(1.0f / 60.0f);
    }
    static SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event button(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        return e;
    }
    // SDL gives finger positions as 0 to 1 fractions with y pointing down, so x and y here are not
    // pixels.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event windowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        return e;
    }
};

TEST_F(SdlInputTest, TouchesAreDrawablePixelsWithYUpAndFingersNumberedFromZero) {
    send(finger(SDL_FINGERDOWN, 7001, 0.25f, 0.2f));
    frame();
    ASSERT_EQ(engine.input().touchCount(), 1);
    EXPECT_EQ(engine.input().touch(0).fingerId, 0);
    EXPECT_EQ(engine.input().touch(0).phase, TouchPhase::Began);
    // x is 0.25 * 540 = 135; y is flipped, (1 - 0.2) * 1170 = 936.
    EXPECT_EQ(engine.input().touch(0).position, glm::vec2(135.0f, 936.0f));
    EXPECT_TRUE(input.gestured());
    send(finger(SDL_FINGERMOTION, 7001, 0.5f, 1.0f));
    frame();
    EXPECT_EQ(engine.input().touch(0).position, glm::vec2(270.0f, 0.0f));
    send(finger(SDL_FINGERUP, 7001, 0.5f, 1.0f));
    frame();
    EXPECT_EQ(engine.input().touch(0).phase, TouchPhase::Ended);
    // The finger's slot is free again once it lifted.
    send(finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f));
    frame();
    ASSERT_EQ(engine.input().touchCount(), 1);
    EXPECT_EQ(engine.input().touch(0).fingerId, 1);
}

TEST_F(SdlInputTest, TheMouseIsScaledToPixelsWithYUpAndMouseEventsMadeFromTouchesAreDropped) {
    send(button(SDL_MOUSEBUTTONDOWN, 10, 100));
    frame();
    EXPECT_TRUE(engine.input().mouseButtonDown(0));
    // Two pixels per window unit: x is 10 * 2 = 20 and y is 1170 - 100 * 2 = 970.
    EXPECT_EQ(engine.input().mousePosition(), glm::vec2(20.0f, 970.0f));
    send(button(SDL_MOUSEBUTTONUP, 10, 100));
    frame();
    EXPECT_TRUE(engine.input().mouseButtonUp(0));

    // A phone's touch also arrives as a made-up mouse press: it is the same
    // finger, so it must not press the mouse as well.
    send(button(SDL_MOUSEBUTTONDOWN, 200, 300, SDL_TOUCH_MOUSEID));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.which = SDL_TOUCH_MOUSEID;
    motion.motion.x = 250;
    motion.motion.y = 50;
    send(motion);
    frame();
    EXPECT_FALSE(engine.input().mouseButton(0));
    // Still the place of the real press. Had the made-up motion counted, this would read (500,
    // 1070).
    EXPECT_EQ(engine.input().mousePosition(), glm::vec2(20.0f, 970.0f));
}

TEST_F(SdlInputTest, BackIsEscapeAndAHeldKeyIsOnePress) {
    send(key(SDL_KEYDOWN, SDLK_AC_BACK));
    frame();
    EXPECT_TRUE(engine.input().keyDown("escape"));
    send(key(SDL_KEYUP, SDLK_AC_BACK));
    frame();
    EXPECT_FALSE(engine.input().key("escape"));

    // A drag key held down repeats; only its first press makes a drag.
    send(key(SDL_KEYDOWN, SDLK_LEFT));
    int presses = 0;
    // The first press went out before the loop and is latched together with the first repeat, so
    // "left" goes down in frame 0 and is merely held in the other 19.
    for (int i = 0; i < 20; ++i) {
        send(key(SDL_KEYDOWN, SDLK_LEFT, 1));
        frame();
        // Adds 1 for a frame in which the drag key starts a mouse press, so the total counts
        // drags.
        presses += engine.input().mouseButtonDown(0);
        EXPECT_EQ(engine.input().keyDown("left"), i == 0) << "frame " << i;
        EXPECT_TRUE(engine.input().key("left"));
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(send(key(SDL_KEYDOWN, SDLK_F11)), SdlInput::WindowAction::ToggleFullscreen);
    // A repeat must not ask for the toggle again, or holding F11 would flip the window back and
    // forth.
    EXPECT_EQ(send(key(SDL_KEYDOWN, SDLK_F11, 1)), SdlInput::WindowAction::None);
}

TEST_F(SdlInputTest, FocusFollowsTheWindowAndTheAppGoingToTheBackground) {
    ASSERT_TRUE(engine.focused());
    send(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(engine.focused());
    send(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(engine.focused());
    // The app events change focus by themselves, with no window focus event sent beside them.
    SDL_Event away{};
    away.type = SDL_APP_WILLENTERBACKGROUND;
    send(away);
    EXPECT_FALSE(engine.focused());
    SDL_Event back{};
    back.type = SDL_APP_DIDENTERFOREGROUND;
    send(back);
    EXPECT_TRUE(engine.focused());
    EXPECT_EQ(send(windowEvent(SDL_WINDOWEVENT_CLOSE)), SdlInput::WindowAction::Close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(send(quit), SdlInput::WindowAction::Close);
}

}  // namespace
}  // namespace wobble
