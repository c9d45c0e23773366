#include "game/hazards/hammer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/storage/prefs_store.h"
#include "game/game_module.h"
#include "game/ui/sound_settings.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

class CountingAudio : public AudioOutput {
public:
    std::map<std::string, int> plays;
    int play(const AudioClip& clip, float, bool) override {
        ++plays[clip.name];
        return next_++;
    }
    void stop(int) override {}
    void setVolume(int, float) override {}
    bool isPlaying(int) const override { return true; }
    void pauseAll(bool) override {}

private:
    int next_ = 0;
};

// A hammer head hanging 6.6 over the road under a rig, its handle, the block
// below it, and a bare jelly; one physics step per frame of 0.02 s.
struct HammerRig {
    static constexpr float kStep = 0.02f;
    // Outlive the engine that points at them.
    MemoryPrefs prefs;  // the sound settings read the stored volumes
    CountingAudio audio;
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* head = nullptr;
    SceneObject* block = nullptr;
    HammerMovement* hammer = nullptr;
    MeshRenderer* handle = nullptr;
    CameraShake* shake = nullptr;

    explicit HammerRig(bool withBlock = true, float hammerZ = 30.0f) {
        w.engine.setPrefs(prefs);
        w.engine.time().setPhysicsStep(kStep);
        w.engine.services().provide<AudioOutput>(&audio);
        SoundSettings* sound = w.scene().createObject("sound").addComponent<SoundSettings>();
        SceneObject& sources = w.scene().createObject("sources");
        sound->sources = {sources.addComponent<AudioSource>(), sources.addComponent<AudioSource>()};
        shake = w.scene().createObject("camera").addComponent<CameraShake>();

        jelly = &w.scene().createObject("jelly");
        jelly->setTag("Player");
        jelly->transform().setPosition({0.0f, 0.5f, 0.0f});

        SceneObject& root = w.scene().createObject("Hammer");
        root.transform().setPosition({0.0f, 0.0f, hammerZ});
        if (withBlock) {
            block = &w.scene().createObject("block");
            block->transform().setParent(&root.transform(), false);
            block->transform().setLocalPosition({0.0f, 0.45f, 0.0f});
        }
        SceneObject& rigObject = w.scene().createObject("rig");
        rigObject.transform().setParent(&root.transform(), false);
        rigObject.transform().setLocalPosition({0.0f, 6.6f, 0.0f});
        head = &w.dormant("head");
        head->transform().setParent(&rigObject.transform(), false);
        head->transform().setLocalPosition(glm::vec3(0.0f));
        head->addComponent<MeshRenderer>();
        SceneObject& handleObject = w.scene().createObject("handle");
        handleObject.transform().setParent(&head->transform(), false);
        handle = handleObject.addComponent<MeshRenderer>();
        hammer = head->addComponent<HammerMovement>();
        hammer->handle = handle;
        if (block) hammer->cube = block;
        auto fall = std::make_shared<AudioClip>();
        fall->name = "fall";
        fall->samples.assign(441, 0);
        hammer->fall = fall;
        head->setActive(true);
    }
    void frames(int n, float dt = kStep) { w.frames(n, dt); }
    void putJelly(float z, float y = 0.5f) { jelly->transform().setPosition({0.0f, y, z}); }
    float headLocalY() const { return head->transform().localPosition().y; }
    int drops() const {
        auto it = audio.plays.find("fall");
        return it == audio.plays.end() ? 0 : it->second;
    }
};

TEST(Hammer, DropsOnlyForAGroundedJellyWithinHalfAUnitOrPast) {
    struct Case {
        float ahead;  // hammer z - jelly z
        float jellyY;
        bool drops;
    };
    const Case cases[] = {
        {0.6f, 0.5f, false}, {0.5f, 0.5f, true}, {0.0f, 0.5f, true}, {-3.0f, 0.5f, true},
        {0.2f, 5.5f, false},  // in flight, right under it
        {0.2f, 4.9f, true},   // back below the flight height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ahead " + std::to_string(c.ahead) + " at y " + std::to_string(c.jellyY));
        HammerRig r;
        r.putJelly(30.0f - c.ahead, c.jellyY);
        r.frames(1);
        // 6 down in one tick from 0: above the lowest point, which it reaches
        // in the next.
        EXPECT_FLOAT_EQ(r.headLocalY(), c.drops ? -5.48f : 0.0f);
    }
}

TEST(Hammer, PassedUnderInFlightDropsOnceTheJellyIsBackOnTheGround) {
    HammerRig r(false);
    r.putJelly(29.9f, 6.0f);
    r.frames(5);
    EXPECT_FLOAT_EQ(r.headLocalY(), 0.0f);
    r.putJelly(35.0f, 0.5f);
    r.frames(1);
    EXPECT_FLOAT_EQ(r.headLocalY(), -5.48f);
}

TEST(Hammer, HiddenUntilTheJellyIsNearThenShown) {
    HammerRig r;
    r.putJelly(30.0f - 23.0f);
    r.frames(2);
    EXPECT_FALSE(r.head->getComponent<MeshRenderer>()->enabled());
    EXPECT_FALSE(r.handle->enabled());
    // Straight-line distance, the head's height over the jelly included:
    // 22.35 here, 22.83 one unit further back.
    r.putJelly(30.0f - 22.0f);
    r.frames(1);
    EXPECT_FALSE(r.handle->enabled());
    r.putJelly(30.0f - 21.5f);
    r.frames(1);
    EXPECT_TRUE(r.head->getComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(r.handle->enabled());
    EXPECT_FLOAT_EQ(r.headLocalY(), 0.0f);
}

TEST(Hammer, ImpactOnTheBlockHappensOnceThenTheHammerGoes) {
    HammerRig r;
    Ref<SceneObject> head(*r.head);
    Ref<SceneObject> block(*r.block);
    r.putJelly(30.0f);
    // One long frame: several physics ticks while the block still stands
    // within reach, since it only leaves at the end of the frame.
    r.frames(1, 0.1f);
    EXPECT_EQ(r.drops(), 1);
    EXPECT_TRUE(r.hammer->hasShaked);
    EXPECT_TRUE(r.shake->shaking());
    EXPECT_FALSE(block);
    r.frames(10);  // 0.2 s after the impact
    EXPECT_TRUE(head);
    r.frames(6);
    EXPECT_FALSE(head);
    EXPECT_EQ(r.drops(), 1);
}

TEST(Hammer, WithoutABlockItLandsAndStaysWithoutAnImpact) {
    HammerRig r(false);
    Ref<SceneObject> head(*r.head);
    r.putJelly(30.0f);
    r.frames(60);
    EXPECT_TRUE(head);
    EXPECT_EQ(r.drops(), 0);
    EXPECT_FALSE(r.shake->shaking());
    EXPECT_FLOAT_EQ(r.headLocalY(), -5.48f);
}

TEST(Hammer, RisesAfterASquashAndNeverDropsAgain) {
    HammerRig r(false);
    r.putJelly(30.0f);
    r.frames(2);
    ASSERT_FLOAT_EQ(r.headLocalY(), -5.48f);
    r.hammer->hasSquished = true;
    float y = r.headLocalY();
    for (int i = 0; i < 5; ++i) {
        r.frames(1);
        // A share of the step length of what is left to height 10.
        const float expected = y + (10.0f - y) * HammerRig::kStep;
        EXPECT_NEAR(r.headLocalY(), expected, 1e-4f);
        y = r.headLocalY();
    }
    r.frames(600);
    EXPECT_GT(r.headLocalY(), 9.9f);
    EXPECT_LE(r.headLocalY(), 10.0f);
}

// A hammer the jelly left behind, with or without having dropped, is
// switched off by the road and must then leave the scene: what it looks up
// for itself must not keep it.
TEST(Hammer, LeftBehindItIsReleased) {
    // Release tells the tree's own references (the handle, the block) from
    // outside holds by the registered fields.
    registerGameComponents();
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "still hanging");
        HammerRig r(false);
        r.putJelly(dropped ? 35.0f : 10.0f);
        r.frames(3);
        ASSERT_EQ(r.headLocalY() < 0.0f, dropped);
        SceneObject& root = r.head->transform().root()->object();
        const std::weak_ptr<Liveness> life = r.head->liveness();
        root.setActive(false);
        r.w.scene().release(root);
        r.frames(2);
        EXPECT_TRUE(life.expired());
    }
}

TEST(HammerShadow, SpreadsAsTheJellyClosesInAndIsFullOnceTheHeadIsDown) {
    HammerRig r(false);
    SceneObject& shadowObject = r.w.dormant("shadow");
    shadowObject.transform().setLocalScale({1.2f, 0.01f, 0.8f});
    auto* shadow = shadowObject.addComponent<HammerShadow>();
    shadow->hammer = r.hammer;
    r.putJelly(0.0f);
    shadowObject.setActive(true);
    r.frames(1);
    const float far = shadowObject.transform().localScale().x;
    EXPECT_NEAR(far, 1.2f * 0.2f, 1e-4f);
    r.putJelly(20.0f);
    r.frames(1);
    const float near = shadowObject.transform().localScale().x;
    EXPECT_GT(near, far);
    EXPECT_LT(near, 1.2f);
    EXPECT_FLOAT_EQ(shadowObject.transform().localScale().y, 0.01f);
    r.putJelly(30.0f);
    r.frames(1);
    EXPECT_NEAR(shadowObject.transform().localScale().x, 1.2f, 1e-4f);
    EXPECT_NEAR(shadowObject.transform().localScale().z, 0.8f, 1e-4f);
}

}  // namespace
}  // namespace wobble
