// Random touches, drags, taps, clicks and keys over many frames, in the menu
// and in a run. After every frame the jelly keeps to a lane (0, 1 or 2) and
// no higher than its flight height; once the input stops, the game is never
// left frozen with nothing to press.

#include "app/bootstrap.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/player/player.h"
#include "tests/fuzz/fuzz_support.h"

using namespace wobble;

namespace {

GameRuntime* runtime = nullptr;
MemoryPrefs* prefs = nullptr;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kWidth = 540.0f;
constexpr float kHeight = 1170.0f;
const char* const kKeys[] = {"Escape", "space", "a", "d", "w", "s", "Left", "Right", "Up", "Down", "h", "g", "l", "r", "t"};

void checkPlayer(Scene& scene, const char* when) {
    for (Player* p : scene.findComponents<Player>()) {
        if (p->lanes < 0 || p->lanes > 2) fuzz::broken(std::string(when) + ": lane " + std::to_string(p->lanes));
        const float y = p->transform().position().y;
        if (y > Player::yPos + 1e-3f) fuzz::broken(std::string(when) + ": y " + std::to_string(y));
    }
}

bool somethingToPress(Scene& scene) {
    for (Button* b : scene.findComponents<Button>())
        if (b->isActiveAndEnabled() && b->interactable) return true;
    return false;
}

glm::vec2 point(uint8_t a, uint8_t b) {
    // A little past the screen's edges too: a finger can slide off it.
    return {(static_cast<float>(a) / 255.0f) * kWidth * 1.2f - kWidth * 0.1f,
            (static_cast<float>(b) / 255.0f) * kHeight * 1.2f - kHeight * 0.1f};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    const fuzz::LoadedGame game = fuzz::loadGameOnce();
    runtime = game.runtime;
    prefs = game.prefs;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Engine& engine = runtime->engine;
    *prefs = MemoryPrefs();
    // The consent is given: otherwise most input only meets its panel.
    prefs->setInt("FirstTimePP", data[0] & 1);
    engine.random().setSeed(data[0]);
    engine.time().setTimeScale(1.0f);
    InputFeed& feed = engine.inputFeed();
    feed.releaseAll();
    engine.setFocused(true);
    if (!engine.sceneManager().loadSceneNow((data[0] & 2) ? "Jelly GamePlay" : "Main Menu"))
        fuzz::broken("a shipped scene does not load");
    engine.frame(kFrame);

    // Records of four bytes: what, two values, then frames to step (0..7).
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const uint8_t what = data[i], a = data[i + 1], b = data[i + 2];
        const int finger = a % 3;
        switch (what % 10) {
            case 0: feed.touchDown(finger, point(a, b)); break;
            case 1: feed.touchMove(finger, point(a, b)); break;
            case 2: feed.touchUp(finger, point(a, b), (b & 1) != 0); break;
            case 3:  // a tap: down and up between two frames
                feed.touchDown(finger, point(a, b));
                feed.touchUp(finger, point(a, b));
                break;
            case 4: feed.mouseMove(point(a, b)); break;
            case 5: feed.mouseButton(a % 3, (b & 1) != 0); break;
            case 6: feed.keyDown(kKeys[a % std::size(kKeys)]); break;
            case 7: feed.keyUp(kKeys[a % std::size(kKeys)]); break;
            case 8: feed.releaseAll(); break;
            default: engine.setFocused((a & 1) != 0); break;  // the app sent to the background and back
        }
        for (int f = 0; f < (data[i + 3] & 7); ++f) {
            engine.frame(kFrame);
            checkPlayer(engine.scene(), "during the input");
        }
    }

    // Hands off: whatever state the input left must offer a way on.
    feed.releaseAll();
    engine.setFocused(true);
    for (int f = 0; f < 120; ++f) {
        engine.frame(kFrame);
        checkPlayer(engine.scene(), "after the input");
    }
    if (engine.time().timeScale() <= 0.0f && !somethingToPress(engine.scene()))
        fuzz::broken("the game stands still with nothing to press");
    return 0;
}
