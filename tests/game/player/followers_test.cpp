/*
 * Checks the components that tie objects to the jelly or the camera: the camera rig, pinned
 * objects, props that vanish once passed, a mesh shown on approach and an emitter driven by speed.
 * A shared fixture supplies a jelly with a weightless body and a tagged camera. Each test places
 * these, steps a few frames and compares positions or active states with worked values. Two of the
 * tests also watch object lifetime, where an object left behind is switched off first and freed
 * only when no Ref points to it.
 */
#include "game/player/followers.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "engine/physics/physics.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "game/player/follow_player.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

struct FollowerWorld : ::testing::Test {
    testing::World w;
    // Declared after w because it is built from w.engine.
    PhysicsWorld physics{w.engine};
    SceneObject* jelly = nullptr;
    SceneObject* camera = nullptr;

    void SetUp() override {
        w.engine.setPhysics(&physics);
        jelly = &w.scene().createObject("jelly");
        jelly->setTag("Player");
        // Without gravity the jelly stays where a test puts it, so expected positions can be
        // exact.
        jelly->addComponent<RigidBody>()->setUseGravity(false);
        camera = &w.scene().createObject("camera");
        camera->setTag("MainCamera");
    }
    // For components that need no fields before they go live. Callers may still set fields on the
    // returned pointer before the next frame; tests that need them set earlier build the object by
    // hand.
    template <class T>
    T* follower(const std::string& name, glm::vec3 at) {
        SceneObject& o = w.dormant(name, at);
        T* c = o.addComponent<T>();
        o.setActive(true);
        return c;
    }
};

TEST_F(FollowerWorld, ObjectsLeftBehindTheCameraAreDeactivated) {
    struct Case {
        bool coin;
        float behind;
        bool stays;
    };
    // Each pair straddles a limit: a prop stays at 32.5 behind the camera and goes at 32.6, a coin
    // stays at 10 and goes at 10.1.
    const Case cases[] = {{false, 32.5f, true}, {false, 32.6f, false}, {true, 10.0f, true}, {true, 10.1f, false}};
    camera->transform().setPosition({0.0f, 4.0f, 100.0f});
    // Held by Refs, as a generator holds what it tracks: then they are kept.
    std::vector<std::pair<Ref<SceneObject>, bool>> made;
    for (const Case& c : cases) {
        // The camera stands at z = 100, so 32.5 behind is z = 67.5.
        const glm::vec3 at(0.0f, 0.5f, 100.0f - c.behind);
        Component* comp = c.coin ? static_cast<Component*>(follower<coinsDespawn>("coin", at))
                                 : static_cast<Component*>(follower<selfAware>("prop", at));
        made.emplace_back(&comp->object(), c.stays);
    }
    w.frames(3);
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(made[i].first) << "case " << i << ": released while referred to";
        EXPECT_EQ(made[i].first->activeSelf(), made[i].second) << "case " << i;
    }
    // Once nothing refers to them, the ones left behind are freed.
    std::vector<std::weak_ptr<Liveness>> lives;
    // Weak pointers do not keep the objects alive, so they can report after the Refs are dropped
    // whether each one was freed.
    for (auto& [ref, stays] : made) lives.push_back(ref->liveness());
    made.clear();
    w.frames(3);
    // Being unreferenced is not enough to be freed: the two that stayed active must survive.
    for (size_t i = 0; i < lives.size(); ++i) EXPECT_EQ(lives[i].expired(), !cases[i].stays) << "case " << i;
}

// An hour of road in miniature: props with a trigger child placed ahead of a
// camera that moves on, and a lagging cursor holding each one until it is
// well behind, as a generator does. What is live stays bounded, no Ref ever
// sees its target go, and under ASan nothing touches a released object.
TEST_F(FollowerWorld, ALongRoadStaysBoundedAndRefsNeverSeeARelease) {
    // Oldest at the front. A prop is let go 60 behind the camera, beyond both limits of 32.5 and
    // 10, so it has been inactive for a while and yet must still exist.
    std::deque<Ref<SceneObject>> tracked;
    size_t most = 0;
    float z = 0.0f;
    // The camera covers 6000 units. A prop every 6 frames means one every 3 units and 2000 in
    // total, with the two kinds alternating.
    for (int frame = 0; frame < 12000; ++frame) {
        z += 0.5f;
        camera->transform().setPosition({0.0f, 4.0f, z});
        jelly->transform().setPosition({0.0f, 0.5f, z + 6.0f});
        if (frame % 6 == 0) {
            SceneObject& prop = w.dormant("prop", {static_cast<float>(frame % 3) - 1.0f, 0.0f, z + 50.0f});
            if (frame % 12 == 0)
                prop.addComponent<selfAware>();
            else
                prop.addComponent<coinsDespawn>();
            SceneObject& part = w.scene().createObject("part");
            part.transform().setParent(&prop.transform(), false);
            part.addComponent<BoxCollider>()->setTrigger(true);
            part.addComponent<MeshRenderer>();
            prop.setActive(true);
            tracked.emplace_back(&prop);
        }
        while (!tracked.empty() && tracked.front()->transform().position().z < z - 60.0f) tracked.pop_front();
        for (const auto& r : tracked) ASSERT_TRUE(r) << "a tracked object was released";
        w.frames(1);
        // The first 1000 frames are left out, so the maximum describes the steady state.
        if (frame > 1000) most = std::max(most, w.scene().objectCount());
    }
    // About 30 props are in play or tracked at a time, two objects each.
    EXPECT_LT(most, 100u);
    // Guards against passing the limit above for the wrong reason: objects must really have been
    // released along the way.
    EXPECT_GT(w.scene().releasedCount(), 1800u);
    // One collision object for each box still in the scene, plus the jelly's body. A higher number
    // would mean that released props had left theirs in the physics world.
    EXPECT_EQ(physics.collisionObjectCount(), w.scene().findComponents<BoxCollider>().size() + 1);
}

TEST_F(FollowerWorld, CameraRigFollowsAtItsOwnHeightAndTellsTheShake) {
    auto* shake = w.scene().createObject("shake").addComponent<CameraShake>();
    SceneObject& rig = w.dormant("rig");
    auto* follow = rig.addComponent<FollowPlayer>();
    // The 99 must have no effect, since height comes from yPos. With the jelly at (0.5, 3, 20) the
    // rig belongs at (0.5 + 1, 4, 20 - 6).
    follow->offset = {1.0f, 99.0f, -6.0f};
    follow->yPos = 4.0f;
    follow->smoothSpeed = 50.0f;  // x 0.02 s = 1: straight to the target
    rig.setActive(true);
    jelly->getComponent<RigidBody>()->setPosition({0.5f, 3.0f, 20.0f});
    w.frames(2, 0.02f);
    EXPECT_EQ(follow->player.get(), jelly);
    EXPECT_EQ(rig.transform().position(), glm::vec3(1.5f, 4.0f, 14.0f));
    EXPECT_EQ(shake->restPosition, rig.transform().position());

    // A fraction of the way per step otherwise.
    follow->smoothSpeed = 5.0f;
    jelly->getComponent<RigidBody>()->setPosition({0.5f, 0.5f, 30.0f});
    w.frames(1, 0.02f);
    // The target is now 30 - 6 = 24 and the step covers 5 x 0.02 = 0.1 of the way, so z goes from
    // 14 to 15.
    EXPECT_NEAR(rig.transform().position().z, 14.0f + (24.0f - 14.0f) * 0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(rig.transform().position().y, 4.0f);
}

TEST_F(FollowerWorld, BrokenJellySwitchesToRoughGroundOnce) {
    SceneObject& slippery = w.scene().createObject("slippery");
    SceneObject& rough = w.scene().createObject("rough");
    rough.setActive(false);
    SceneObject& rig = w.dormant("rig");
    auto* follow = rig.addComponent<FollowPlayer>();
    follow->groundSlippery = &slippery;
    follow->groundFriction = &rough;
    follow->smoothSpeed = 1.0f;
    rig.setActive(true);
    w.frames(2, 0.02f);
    EXPECT_TRUE(slippery.activeSelf());

    jelly->setActive(false);
    w.frames(1, 0.02f);
    EXPECT_TRUE(rough.activeSelf());
    EXPECT_FALSE(slippery.activeSelf());
    EXPECT_EQ(follow->player.get(), jelly) << "an inactive jelly is still followed";

    // A revive restores the grounds; a second break leaves them alone.
    jelly->setActive(true);
    slippery.setActive(true);
    rough.setActive(false);
    // A frame with the jelly active, so the follower sees it return before it breaks again. If the
    // switch were repeated, the rough ground would come back on below.
    w.frames(1, 0.02f);
    jelly->setActive(false);
    w.frames(2, 0.02f);
    EXPECT_TRUE(slippery.activeSelf());
    EXPECT_FALSE(rough.activeSelf());
}

TEST_F(FollowerWorld, PinnedFollowers) {
    jelly->transform().setPosition({1.5f, 3.0f, 40.0f});
    auto* ground = follower<GroundFollow>("shadow", {});
    ground->player = jelly;
    auto* cube = follower<FollowCube>("cube", {});
    cube->player = jelly;
    cube->offset = {0.0f, 1.0f, -2.0f};
    SceneObject& parent = w.scene().createObject("parent");
    // Moved off the origin so that local and world positions differ: the child's local z must be
    // 40, the jelly's own z, which puts it at 50 in the world.
    parent.transform().setPosition({0.0f, 0.0f, 10.0f});
    SceneObject& childObj = w.dormant("child");
    childObj.transform().setParent(&parent.transform());
    auto* child = childObj.addComponent<Child>();
    child->offset = {0.0f, 0.5f, 0.0f};
    childObj.setActive(true);
    auto* nowhere = follower<ImNowhere>("nowhere", {2.0f, 1.0f, 55.0f});
    w.frames(1);
    // Takes x and z from the jelly but keeps a fixed height of 0.51, although the jelly is at 3.
    EXPECT_EQ(ground->transform().position(), glm::vec3(1.5f, 0.51f, 40.0f));
    EXPECT_EQ(cube->transform().position(), glm::vec3(1.5f, 4.0f, 38.0f));
    EXPECT_EQ(childObj.transform().localPosition(), glm::vec3(1.5f, 3.5f, 40.0f));
    // Keeps only its own z; x and y are forced to 0 and 8 whatever it started with.
    EXPECT_EQ(nowhere->transform().position(), glm::vec3(0.0f, 8.0f, 55.0f));
}

TEST_F(FollowerWorld, HiddenUntilTheJellyComesNear) {
    jelly->transform().setPosition({0.0f, 0.0f, 0.0f});
    // The pair straddles the limit: 1.9 away is near enough, exactly 2 is not.
    SceneObject& near = w.dormant("near", {0.0f, 0.0f, 1.9f});
    auto* nearMesh = near.addComponent<MeshRenderer>();
    near.addComponent<GG>();
    near.setActive(true);
    SceneObject& edge = w.dormant("edge", {0.0f, 0.0f, 2.0f});
    auto* edgeMesh = edge.addComponent<MeshRenderer>();
    edge.addComponent<GG>();
    edge.setActive(true);
    w.frames(1);
    EXPECT_TRUE(nearMesh->enabled());
    EXPECT_FALSE(edgeMesh->enabled());
    // Once shown it stays shown.
    jelly->transform().setPosition({0.0f, 0.0f, 50.0f});
    w.frames(1);
    EXPECT_TRUE(nearMesh->enabled());
}

TEST_F(FollowerWorld, RunningParticlesFollowForwardSpeed) {
    // The start state matters because the two rules overlap at 1.0: whether the emitter began on
    // or off, it must end the frame off. Only 5.0 leaves it on.
    struct Case {
        float vz;
        bool startOn;
        bool endOn;
    };
    // Between 0 and 2 the emitter is switched on and off in one frame.
    const Case cases[] = {{5.0f, false, true}, {1.0f, false, false}, {1.0f, true, false}, {0.0f, false, false}, {-3.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "vz " << c.vz);
        SceneObject& o = w.dormant("connector");
        auto* pS = o.addComponent<ParticleEmitter>();
        pS->setEmission(c.startOn);
        auto* con = o.addComponent<playerConnrector>();
        con->rb = jelly->getComponent<RigidBody>();
        con->pS = pS;
        o.setActive(true);
        jelly->getComponent<RigidBody>()->setVelocity({0.0f, 0.0f, c.vz});
        w.frames(1, 1.0f / 200.0f);  // no physics step in between
        EXPECT_EQ(pS->isEmitting(), c.endOn);
        // Removed before the next case, so an earlier connector does not react to the new
        // velocity; the extra frame lets the removal take effect.
        w.scene().destroy(o);
        w.frames(1, 1.0f / 200.0f);
    }
}

}  // namespace
}  // namespace wobble
