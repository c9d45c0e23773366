#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/effects.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "engine/core/random.h"
#include "game/game_data.h"
#include "game/player/player.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;
constexpr float kFrame = 1.0f / 60.0f;

// The shipped run scene with nobody at the controls: the jelly runs into
// the first hazard in its lane, the revive offer comes, then the game over.
// With this seed the middle lane stays clear until some 20 s in, so the
// body's reactions are seen undisturbed.
class JellyLook : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setPrefs(prefs);
        engine.random().setSeed(13);
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        for (const auto& e : loadGameData(engine, kData)) ADD_FAILURE() << e;
        std::vector<std::string> errors;
        ASSERT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &errors));
        for (const auto& e : errors) ADD_FAILURE() << e;
        listener = engine.events().addListener([this](const std::string& type, const nlohmann::json&) {
            seen.push_back(type);
        });
    }
    void TearDown() override {
        engine.events().removeListener(listener);
        engine.scene().clear();
        physics.reset();
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) engine.frame(kFrame);
    }
    bool saw(const std::string& type) const {
        for (const auto& t : seen)
            if (t == type) return true;
        return false;
    }
    void runUntil(const std::string& type, float limit) {
        for (float t = 0.0f; t < limit && !saw(type); t += kFrame) engine.frame(kFrame);
        ASSERT_TRUE(saw(type)) << "no " << type << " within " << limit << " s";
    }
    SceneObject& object(const std::string& name) {
        for (const auto& o : engine.scene().objects())
            if (o->name() == name) return *o;
        throw std::runtime_error("no object named " + name);
    }
    template <class T>
    T& part(const std::string& name) {
        T* c = object(name).getComponent<T>();
        if (!c) throw std::runtime_error(name + " lacks the component");
        return *c;
    }
    // Whether a tap on the pause button's centre would reach it.
    bool pauseReachable() {
        Button& b = part<Button>("Pause Button");
        const glm::vec4 r = b.screenRect();
        EventSystem* es = engine.scene().findComponent<EventSystem>();
        return es && es->buttonAt(glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f)) == &b;
    }

    MemoryPrefs prefs;
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;
    std::vector<std::string> seen;
    int listener = 0;
};

// The score and the pause button are on screen while the jelly runs and
// gone under the revive card and the game over card, where a tap on the
// pause button's place no longer pauses anything.
TEST_F(JellyLook, HudIsHiddenUnderTheEndOfRunCards) {
    seconds(6.0f);
    EXPECT_GT(part<Text>("Score Text").effectiveAlpha(), 0.99f);
    EXPECT_TRUE(pauseReachable());

    runUntil("reviveOffer", 60.0f);
    seconds(0.5f);
    ASSERT_TRUE(object("Revive Card").activeInHierarchy());
    EXPECT_EQ(part<Text>("Score Text").effectiveAlpha(), 0.0f);
    EXPECT_FALSE(pauseReachable());

    runUntil("gameOver", 10.0f);
    seconds(0.5f);
    ASSERT_TRUE(object("Game Over Screen").activeInHierarchy());
    EXPECT_EQ(part<Text>("Score Text").effectiveAlpha(), 0.0f);
    EXPECT_EQ(part<Text>("Coins Text").effectiveAlpha(), 0.0f);
}

// The body squashes and leans on what the jelly does and settles back to
// its resting shape; a coin taken bursts the sparkle. None of it draws from
// the game's shared random sequence or touches the jelly's collider.
TEST_F(JellyLook, BodyReactsToTheJellysMovesAndSettles) {
    seconds(6.0f);
    Animator& body = part<Animator>("Jelly Body");
    const Transform& shape = object("Jelly Body").transform();
    const glm::vec3 rootScale = object("Jelly").transform().localScale();
    // The next shared draw, read from a copy so the original stays put.
    const auto nextDraw = [&] { return Random(engine.random()).nextRaw(); };

    struct Case {
        const char* event;
        nlohmann::json fields;
        const char* state;
    };
    const Case cases[] = {
        {"laneChange", {{"direction", "left"}, {"lane", 0}}, "laneLeft"},
        {"laneChange", {{"direction", "right"}, {"lane", 1}}, "laneRight"},
        {"jump", {{"lane", 1}}, "takeOff"},
        {"hit", {{"kind", "slice"}}, "hit"},
    };
    const auto settles = [&](const char* state) {
        EXPECT_EQ(body.currentState(), state);
        seconds(0.08f);
        EXPECT_GT(std::abs(shape.localScale().y - 0.86f), 0.03f) << state << " did not change the body's shape";
        seconds(0.6f);
        EXPECT_EQ(body.currentState(), "idle") << state;
        EXPECT_NEAR(shape.localScale().x, 1.0f, 0.03f) << state;
        EXPECT_NEAR(shape.localScale().y, 0.86f, 0.03f) << state;
        EXPECT_NEAR(shape.localPosition().y - shape.localScale().y * 0.5f, -0.5f, 0.01f)
            << state << " lifted the body's base off the road";
    };
    for (const Case& c : cases) {
        const uint32_t draw = nextDraw();
        engine.events().emit(c.event, c.fields);
        EXPECT_EQ(nextDraw(), draw) << c.event << " drew from the shared random sequence";
        settles(c.state);
    }
    // Landing has no event of its own: the player's ground flag coming back on.
    Player& player = part<Player>("Jelly");
    player.isOnTheGround = false;
    seconds(0.1f);
    player.isOnTheGround = true;
    engine.frame(kFrame);
    settles("land");


    ParticleEmitter& sparkle = part<ParticleEmitter>("Coin Sparkle");
    EXPECT_TRUE(sparkle.particles().empty());
    const uint32_t draw = nextDraw();
    engine.events().emit("coin", {{"coinsGained", 1}});
    EXPECT_FALSE(sparkle.particles().empty());
    EXPECT_EQ(nextDraw(), draw) << "the sparkle drew from the shared random sequence";

    EXPECT_EQ(object("Jelly").transform().localScale(), rootScale);
}

}  // namespace
}  // namespace wobble
