#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"
#include "game/game_data.h"
#include "game/hazards/hammer.h"
#include "game/hazards/movers.h"
#include "game/hazards/props.h"
#include "game/player/player.h"
#include "game/track/generator.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;

// The shipped run scene with its road generators switched off, so that only
// what a test places stands on the road. The jelly runs in the middle lane
// and never swipes.
class HazardsInPlay : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setPrefs(prefs);
        engine.random().setSeed(7);
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        std::vector<std::string> errors = loadGameData(engine, kData);
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &errors));
        engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            if (type == "hit") hits.push_back(fields.value("kind", "") + "/" + fields.value("tag", ""));
        });
        SceneObject* generator = engine.scene().findByName("Lane Generator");
        ASSERT_NE(generator, nullptr);
        // Its start sequence is already on the road: cleared too, with the
        // timed spawners and cannons, so only what a test places is there.
        for (const Ref<SceneObject>& placed : generator->getComponent<Generator>()->spawnedhurdles)
            if (placed) placed->setActive(false);
        generator->setActive(false);
        // The run may open on either road generator; its rows go as well.
        SceneObject* rows = engine.scene().findByName("Two-Lane Generator");
        ASSERT_NE(rows, nullptr);
        for (const Ref<SceneObject>& placed : rows->getComponent<TwoLanesGenerator>()->spawnedhurdles)
            if (placed) placed->setActive(false);
        rows->setActive(false);
        SceneObject* timed = engine.scene().findByName("Timed Hazard Spawners");
        ASSERT_NE(timed, nullptr);
        timed->setActive(false);
        // The hurdle batches begin as the run does; switched off before its
        // first frame, it places nothing at all.
        SceneObject* batches = engine.scene().findByName("Hurdle Generator");
        ASSERT_NE(batches, nullptr);
        batches->setActive(false);
        jelly = engine.scene().findWithTag("Player");
        ASSERT_NE(jelly, nullptr);
        seconds(4.0f);  // past the count-in
    }
    void TearDown() override {
        engine.scene().clear();
        physics.reset();
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }

    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) engine.frame(1.0f / 60.0f);
    }
    // Runs until the condition holds or the time is up; true if it held.
    bool within(float s, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(s * 60.0f); ++i) {
            if (done()) return true;
            engine.frame(1.0f / 60.0f);
        }
        return done();
    }
    Ref<SceneObject> place(const std::string& name, glm::vec3 ahead, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        auto t = engine.templates().find(name);
        EXPECT_TRUE(t && *t) << name;
        const float z = jelly->transform().position().z;
        return engine.scene().instantiate(*t, glm::vec3(ahead.x, ahead.y, z + ahead.z), rotation);
    }
    bool hit(const std::string& what) const {
        for (const auto& h : hits)
            if (h == what) return true;
        return false;
    }
    bool broken() const { return !jelly->activeInHierarchy(); }

    MemoryPrefs prefs;
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;
    SceneObject* jelly = nullptr;
    std::vector<std::string> hits;
};

TEST_F(HazardsInPlay, RollerCentresItselfRollsDownTheRoadAndSquashesAJellyThatDoesNotJump) {
    Ref<SceneObject> roller = place("Roller", {1.25f, -0.1f, 60.0f});
    seconds(0.5f);
    ASSERT_TRUE(roller);
    EXPECT_FLOAT_EQ(roller->transform().position().x, 0.0f);
    const auto* rb = roller->getComponent<RigidBody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_NEAR(rb->velocity().z, TransformForward::kSpeed, 1e-3f);
    EXPECT_TRUE(within(7.0f, [&] { return hit("squash/Roller"); })) << (hits.empty() ? "" : hits.front());
}

TEST_F(HazardsInPlay, PieThrownAtHeadHeightSplashesTheJelly) {
    place("Pie", {0.0f, 1.2f, 22.0f}, glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    EXPECT_TRUE(within(3.0f, [&] { return hit("splash/Pie"); }));
    EXPECT_TRUE(jelly->activeInHierarchy());
}

TEST_F(HazardsInPlay, ForwardCouchComesAtTheJellyAndKnocksItOut) {
    Ref<SceneObject> couch = place("Forward Couch", {0.0f, 0.0f, 30.0f});
    const float startZ = couch->transform().position().z;
    seconds(1.0f);
    EXPECT_NEAR(couch->transform().position().z, startZ - 2.0f, 0.1f);
    EXPECT_TRUE(within(4.0f, [&] { return hit("knockOut/Couch"); }));
}

// Each of these blocks the middle lane or the whole road, and breaks the
// jelly that runs into it.
// The two bars centre themselves, so they are spawned off-centre on purpose.
struct Placed {
    const char* name;
    float x;
};
class BreakingHazards : public HazardsInPlay, public ::testing::WithParamInterface<Placed> {};

TEST_P(BreakingHazards, BreakAJellyThatRunsIntoThem) {
    place(GetParam().name, {GetParam().x, 0.0f, 40.0f});
    EXPECT_TRUE(within(6.0f, [&] { return broken(); }));
}
INSTANTIATE_TEST_SUITE_P(Templates, BreakingHazards,
                         ::testing::Values(Placed{"Grill Bar", 1.5f}, Placed{"Rotating Bar", 1.5f},
                                           Placed{"Thorn Stick", 0.0f}),
                         [](const ::testing::TestParamInfo<Placed>& info) {
                             std::string n = info.param.name;
                             std::erase(n, ' ');
                             return n;
                         });

TEST_F(HazardsInPlay, LollipopStandsAtADrawnSideAndLeavesTheMiddleLaneFree) {
    Ref<SceneObject> lollipop = place("Lollipop", {0.0f, 0.0f, 30.0f});
    seconds(0.1f);
    ASSERT_TRUE(lollipop);
    const float x = lollipop->transform().position().x;
    EXPECT_TRUE(x == 2.37f || x == -2.51f) << x;
    seconds(4.0f);
    EXPECT_TRUE(hits.empty()) << hits.front();
    EXPECT_GT(jelly->transform().position().z, lollipop->transform().position().z);
}

TEST_F(HazardsInPlay, ALollipopThatStunsShrinksAndIsGoneTwoSecondsLater) {
    Ref<SceneObject> lollipop = place("Lollipop", {0.0f, 0.0f, 30.0f});
    seconds(0.1f);
    ASSERT_TRUE(lollipop);
    // Stood in the jelly's way after it took its side.
    glm::vec3 p = lollipop->transform().position();
    lollipop->transform().setPosition(glm::vec3(0.3f, 1.0f, p.z));
    const glm::vec3 fullSize = lollipop->transform().localScale();
    ASSERT_TRUE(within(4.0f, [&] { return hit("stun/Lollipop"); }));
    seconds(0.1f);
    ASSERT_TRUE(lollipop);
    EXPECT_LT(lollipop->transform().localScale().x, fullSize.x);
    EXPECT_TRUE(within(2.1f, [&] { return !lollipop; }));
}

// The lollipop the road generators stand in a lane: it stops the jelly with
// a stun, shrinks and is gone two seconds later, and the jelly runs on
// rather than staying pressed against it.
TEST_F(HazardsInPlay, LaneLollipopStunsThenVanishesAndTheJellyRunsOn) {
    Ref<SceneObject> lollipop = place("Lane Lollipop", {0.0f, 0.0f, 20.0f});
    ASSERT_TRUE(lollipop);
    const float at = lollipop->transform().position().z;
    const glm::vec3 fullSize = lollipop->transform().localScale();
    ASSERT_TRUE(within(4.0f, [&] { return hit("stun/Lollipop"); })) << (hits.empty() ? "" : hits.front());
    seconds(0.1f);
    ASSERT_TRUE(lollipop);
    EXPECT_LT(lollipop->transform().localScale().x, fullSize.x);
    EXPECT_TRUE(within(2.1f, [&] { return !lollipop; }));
    seconds(2.0f);
    EXPECT_GT(jelly->transform().position().z, at + 10.0f);
    EXPECT_EQ(hits, std::vector<std::string>{"stun/Lollipop"});
}

// The rotating cutter's spinning blade reaches past its base: a jelly that
// runs into it in its lane is sliced and then broken, one in the next lane
// is left alone, however the blade stands as it turns.
TEST_F(HazardsInPlay, RotatingCutterSlicesBeforeItBreaksAndSparesTheNextLane) {
    struct Case {
        float x;
        std::vector<std::string> hits;
    };
    // The passing case first: the other one breaks the jelly.
    for (const Case& c : {Case{1.5f, {}}, Case{0.0f, {"slice/Slicer", "break/Cutter"}}}) {
        SCOPED_TRACE("cutter at x " + std::to_string(c.x));
        hits.clear();
        Ref<SceneObject> cutter = place("Rotating Cutter", {c.x, 0.0f, 15.0f});
        const float at = cutter->transform().position().z;
        within(3.0f, [&] { return broken() || jelly->transform().position().z > at + 3.0f; });
        EXPECT_EQ(hits, c.hits);
        if (cutter) engine.scene().destroy(*cutter);
    }
}

// The hammer as shipped: hung above the booster's flight line, dropped on a
// jelly that runs under it, and lifted off it once the jelly's own handling
// has flagged the squash, rather than removed with its smashed block.
TEST_F(HazardsInPlay, ShippedHammerDropsOnTheJellyAndRisesOffItAfterTheSquash) {
    Ref<SceneObject> hammer = place("Hammer", {0.0f, 0.0f, 25.0f});
    ASSERT_TRUE(hammer);
    const HammerMovement* head = hammer->getComponentInChildren<HammerMovement>(true);
    ASSERT_NE(head, nullptr);
    const auto* trigger = head->object().getComponent<BoxCollider>();
    ASSERT_NE(trigger, nullptr);
    const float hangingBottom = head->transform().position().y + trigger->center().y - trigger->size().y * 0.5f;
    EXPECT_GT(hangingBottom, 7.5f) << "a jelly in booster flight (up to 7.5) would touch the hanging head";

    Ref<SceneObject> headObject(head->object());
    ASSERT_TRUE(within(4.0f, [&] { return hit("squash/Hammer"); }));
    const float landed = headObject->transform().localPosition().y;
    EXPECT_FLOAT_EQ(landed, head->minValue);
    seconds(1.5f);
    ASSERT_TRUE(headObject) << "removed before it could rise";
    EXPECT_TRUE(head->hasSquished);
    EXPECT_GT(headObject->transform().localPosition().y, landed + 1.0f);
}

// A hammer that comes down beside the jelly only smashes its block and goes.
TEST_F(HazardsInPlay, ShippedHammerInAnotherLaneSmashesItsBlockAndGoes) {
    Ref<SceneObject> hammer = place("Hammer", {1.5f, 0.0f, 25.0f});
    const HammerMovement* head = hammer->getComponentInChildren<HammerMovement>(true);
    ASSERT_NE(head, nullptr);
    Ref<SceneObject> headObject(head->object());
    ASSERT_TRUE(within(4.0f, [&] { return head->hasShaked; }));
    EXPECT_TRUE(within(0.5f, [&] { return !headObject; }));
    EXPECT_TRUE(hits.empty()) << hits.front();
}

TEST_F(HazardsInPlay, HorizontalSwingerCutsItsCandyDropsLoose) {
    // The swing starts at a drawn point of its clip; a fixed draw keeps this
    // test apart from whatever the road drew before it. Some starting points
    // still leave a drop uncut after a full swing; that is not covered here.
    engine.random().setSeed(4);
    Ref<SceneObject> swinger = place("Swinger Horizontal", {1.5f, 0.0f, 80.0f});
    std::vector<SceneObject*> drops;
    for (Transform* child : swinger->transform().children())
        if (child->object().compareTag("Slice")) drops.push_back(&child->object());
    ASSERT_EQ(drops.size(), 2u);
    seconds(0.1f);
    ASSERT_TRUE(swinger);
    EXPECT_FLOAT_EQ(swinger->transform().position().x, 0.0f);
    // A full swing at speed 1 takes 2 s: both ends are reached.
    seconds(2.5f);
    for (SceneObject* drop : drops) {
        EXPECT_EQ(drop->transform().parent(), nullptr) << drop->name();
        EXPECT_FALSE(drop->getComponent<RigidBody>()->isKinematic());
        EXPECT_LT(drop->transform().position().y, 2.0f) << "physics takes the piece over";
    }
}

TEST_F(HazardsInPlay, SidePropsHoldTheirPlaceAndTheRightHandOneSpins) {
    for (const char* name : {"Side Prop Lollipop", "Side Prop Candy Cane", "Side Prop Gumdrop"}) {
        SCOPED_TRACE(name);
        Ref<SceneObject> left = place(name, {-3.0f, 1.7f, 40.0f});
        Ref<SceneObject> right = place(name, {3.0f, 1.7f, 40.0f});
        auto* spun = right->getComponent<RigidBody>();
        ASSERT_NE(spun, nullptr);
        const glm::vec3 w = spun->angularVelocity();
        spun->setAngularVelocity({w.x, w.y, -1.0f});
        const glm::vec3 leftAt = left->transform().position();
        seconds(1.0f);
        EXPECT_NEAR(glm::distance(left->transform().position(), leftAt), 0.0f, 1e-3f);
        EXPECT_NEAR(right->transform().position().x, 3.0f, 1e-3f);
        EXPECT_NEAR(right->transform().position().y, 1.7f, 1e-3f);
        EXPECT_NEAR(std::abs(left->transform().rotation().w), 1.0f, 1e-4f);
        const float turned = glm::degrees(glm::angle(right->transform().rotation()));
        EXPECT_NEAR(turned, 57.3f, 3.0f) << "one radian in one second";
    }
    EXPECT_TRUE(hits.empty());
}

TEST_F(HazardsInPlay, GumdropsShootingStarFliesOffAndRemovesItself) {
    Ref<SceneObject> gumdrop = place("Side Prop Gumdrop", {3.0f, 1.7f, 40.0f});
    Ref<SceneObject> star(gumdrop->findChild("Shooting Star"));
    ASSERT_TRUE(star);
    const glm::vec3 from = star->transform().position();
    seconds(0.2f);
    ASSERT_TRUE(star);
    EXPECT_GT(glm::distance(star->transform().position(), from), 50.0f);
    seconds(0.4f);
    EXPECT_FALSE(star);
    EXPECT_TRUE(gumdrop);
}

TEST_F(HazardsInPlay, ABarLaidOverACoinLineClearsTheCoinUnderIt) {
    Ref<SceneObject> coins = place("Lane Coins 22", {1.5f, 0.0f, 40.0f});
    auto countCoins = [&] {
        int n = 0;
        for (Transform* child : coins->transform().children()) n += !child->object().destroyRequested();
        return n;
    };
    seconds(0.1f);
    const int before = countCoins();
    ASSERT_GT(before, 1);
    // The bar across the road at the coins' own z: it covers the middle one.
    engine.scene().instantiate(*engine.templates().find("Grill Bar"), glm::vec3(0.0f, 0.0f, coins->transform().position().z));
    seconds(0.2f);
    EXPECT_EQ(coins->transform().childCount(), before - 1);
}

// Every component of the group is carried by some template the road can
// place, except the ones that do nothing.
TEST_F(HazardsInPlay, EveryMoverAndPropSitsOnATemplate) {
    std::set<std::string> carried;
    std::vector<std::string> names = engine.templates().names();
    for (const std::string& name : names) {
        Ref<SceneObject> o = engine.scene().instantiate(*engine.templates().find(name), glm::vec3(0.0f, -50.0f, -500.0f));
        std::vector<Transform*> open = {&o->transform()};
        while (!open.empty()) {
            Transform* t = open.back();
            open.pop_back();
            for (const auto& c : t->object().components()) carried.insert(c->typeName());
            for (Transform* child : t->children()) open.push_back(child);
        }
        engine.scene().destroy(*o);
    }
    for (const char* type : {"RollerRotation", "SwingerRotation", "SwingerHorizontal", "Pie", "TransformForward",
                             "translate", "Rotate", "Rotator", "RotatorY", "CoinRotation", "Positioner", "ReTransform",
                             "ReTransformHori", "Scaler", "MaterialAnimator", "SlicingBlades", "destroySelf",
                             "DestroyCoins", "SelfAw"})
        EXPECT_TRUE(carried.count(type)) << type;
}

}  // namespace
}  // namespace wobble
