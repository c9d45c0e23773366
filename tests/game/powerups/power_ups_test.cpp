/*
 * Drives the power-ups through a test rig and checks what the player ends up with: the starting
 * stock, the shield and the magnet. Each rig is fresh; a test changes stored numbers or feeds
 * input, lets frames or seconds pass, then compares the prefs store, sliders, sounds and counted
 * events. Values needed at start go in through the rig's setup callback, while later stock changes
 * are written straight to the store. Timed checks sit a little before and a little after a limit,
 * because time advances in frames.
 */
#include "game/powerups/power_ups_manager.h"

#include <gtest/gtest.h>

#include "tests/game/powerups/power_up_rig.h"

namespace wobble {
namespace {

using testing::PowerUpRig;

TEST(FirstStart, GrantsTenShieldsAndJelliesOnceAndAgainWithLHeld) {
    struct Case {
        const char* what;
        bool granted;  // "firstTime" already 1 before the run
        bool holdL;
        int32_t shields, jellies;
        const char* line;
    };
    const Case cases[] = {
        {"fresh install", false, false, 10, 10, "First Log"},
        {"later run keeps the stock", true, false, 3, 4, "Second Log"},
        {"l held grants again", true, true, 10, 10, "First Log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The prefs and the held key have to be in place before the power-ups start, since the
        // grant is decided then. The stocks of 3 and 4 differ from the granted 10, which tells a
        // grant from an untouched store.
        PowerUpRig r(nullptr, [&](PowerUpRig& rig) {
            if (c.granted) rig.prefs->setInt("firstTime", 1);
            rig.prefs->setInt("ShieldCount", 3);
            rig.prefs->setInt("Jellies", 4);
            if (c.holdL) rig.w.engine.inputFeed().keyDown("l");
        });
        EXPECT_EQ(r.stored("ShieldCount"), c.shields);
        EXPECT_EQ(r.stored("Jellies"), c.jellies);
        EXPECT_EQ(r.stored("firstTime"), 1);
        EXPECT_EQ(r.powerUps->shieldCount, c.shields);
        EXPECT_EQ(r.w.logCount(c.line), 1);
        // With the expected line already counted once, a sum of 1 means the other branch did not
        // log as well.
        EXPECT_EQ(r.w.logCount("First Log") + r.w.logCount("Second Log"), 1);
    }
}

TEST(ShieldRequest, DoubleTapRaisesOneShieldOnlyWhenAllowed) {
    struct Case {
        const char* what;
        int32_t stock;
        bool alreadyUp;
        bool uiSelected;
        bool raised;
        int32_t stockAfter;
    };
    const Case cases[] = {
        {"allowed", 2, false, false, true, 1},
        {"no stock", 0, false, false, false, 0},
        {"a shield is up", 5, true, false, true, 4},
        {"a control is selected", 2, false, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PowerUpRig r;
        // Written once the rig is running, so a stock of 2 ending at 1 also shows that a request
        // works from the stored number.
        r.prefs->setInt("ShieldCount", c.stock);
        if (c.alreadyUp) r.powerUps->useShield();
        // When a shield is already up, useShield has sent its own event, so counting starts here.
        // In that case the stock goes from 5 to 4 for the first shield and stays at 4 after the
        // double tap.
        const int32_t raisedBefore = r.count("powerUp", "shield");
        Button* control = r.w.scene().createObject("control").addComponent<Button>();
        r.doubleTap({270.0f, 400.0f}, [&] {
            // The first tap cleared any selection; one made now holds for
            // the second.
            if (c.uiSelected) r.eventSystem->setSelected(control);
        });
        EXPECT_EQ(r.shieldUp(), c.raised);
        EXPECT_EQ(r.stored("ShieldCount"), c.stockAfter);
        EXPECT_EQ(r.count("powerUp", "shield") - raisedBefore, c.raised && !c.alreadyUp ? 1 : 0);
        EXPECT_EQ(r.shieldSlider->object().activeSelf(), c.raised);
    }
}

TEST(ShieldRequest, SpaceKeyIsServedBeforeTheTapsOfTheSameFrame) {
    PowerUpRig r;
    r.prefs->setInt("ShieldCount", 3);
    InputFeed& feed = r.w.engine.inputFeed();
    feed.touchDown(1, {100.0f, 100.0f});
    r.frames(1);
    feed.touchUp(1, {100.0f, 100.0f});
    r.frames(1);
    // Space and the second tap land in one frame, so two requests compete for the stock. One
    // shield goes up and 3 becomes 2; if both were paid for, 1 would be left.
    feed.keyDown("space");
    feed.touchDown(1, {100.0f, 100.0f});
    r.frames(1);
    feed.keyUp("space");
    EXPECT_TRUE(r.shieldUp());
    EXPECT_EQ(r.stored("ShieldCount"), 2);
}

TEST(Shield, LastsThirtySecondsOnTheSliderAndTakesOneFromTheStock) {
    PowerUpRig r;
    r.prefs->setInt("ShieldCount", 5);
    r.powerUps->useShield();
    EXPECT_EQ(r.stored("ShieldCount"), 4);
    EXPECT_FLOAT_EQ(r.shieldSlider->maxValue, 30.0f);
    EXPECT_EQ(r.audio.count("powerUp"), 1);
    r.seconds(15.0f);
    EXPECT_TRUE(r.shieldUp());
    EXPECT_NEAR(r.shieldSlider->value, 15.0f, 0.05f);
    // 15.0 and 14.9 make 29.9 seconds, just inside the 30; the next 0.2 goes past the end.
    r.seconds(14.9f);
    EXPECT_TRUE(r.shieldUp());
    EXPECT_TRUE(r.shieldSlider->object().activeSelf());
    r.seconds(0.2f);
    EXPECT_FALSE(r.shieldUp());
    EXPECT_FALSE(r.powerUps->mesh->enabled());
    EXPECT_FALSE(r.powerUps->meshCollider->enabled());
    EXPECT_FALSE(r.shieldSlider->object().activeSelf());
    EXPECT_EQ(r.stored("ShieldCount"), 4) << "the stock goes down once, when the shield is raised";
    EXPECT_EQ(r.count("powerUpEnded", "shield"), 1);
    // Another second shows that the end is reported once and not again on later frames.
    r.seconds(1.0f);
    EXPECT_EQ(r.count("powerUpEnded", "shield"), 1);
}

// A hazard meets the bubble through the physics, before it can reach the
// jelly inside it.
TEST(Shield, AHazardBreaksItButNotTheGraceShieldOfARevive) {
    struct Case {
        const char* tag;
        bool reviving;
    };
    for (const Case c : {Case{"Cutter", false}, Case{"Candy", true}, Case{"Hammer", false}, Case{"Grill", true}}) {
        SCOPED_TRACE(std::string(c.tag) + (c.reviving ? " during the grace shield" : ""));
        PowerUpRig r;
        r.prefs->setInt("ShieldCount", 1);
        if (c.reviving) {
            r.shieldEffect->reviving = true;
            r.powerUps->reviveShield();
        } else {
            r.powerUps->useShield();
        }
        r.frames(1);
        // The wear-off sounds are compared with this count, so one played while the shield was
        // being raised would not be mistaken for a break.
        const int wearOffs = r.audio.count("wearOff");
        // Held by a Ref: a switched-off hazard is handed over to be freed,
        // and the Ref keeps it here to be looked at.
        const Ref<SceneObject> hazard(r.trigger(c.tag, {0.0f, 0.5f, 1.2f}));
        r.frames(2);
        ASSERT_TRUE(hazard);
        EXPECT_FALSE(hazard->activeSelf()) << "the hazard is switched off either way";
        EXPECT_EQ(r.shieldUp(), c.reviving);
        EXPECT_EQ(r.audio.count("wearOff") - wearOffs, c.reviving ? 0 : 1);
        EXPECT_EQ(r.shake->shaking(), !c.reviving);
        EXPECT_EQ(r.shieldFlash->getBool("revive"), !c.reviving);
        if (!c.reviving) {
            EXPECT_FLOAT_EQ(r.powerUps->SDuration, 0.0f) << "the time left is lost";
        }
    }
}

TEST(Magnet, APickupRestartsItFromTheFullDuration) {
    PowerUpRig r(nullptr, [](PowerUpRig& rig) { rig.prefs->setFloat("Magnet", 20.0f); });
    EXPECT_FLOAT_EQ(r.magnetSlider->maxValue, 20.0f);
    const Ref<SceneObject> first(r.trigger("Magnet", {0.0f, 0.5f, 0.0f}));
    r.frames(2);
    EXPECT_FALSE(first) << "the pickup is taken";
    EXPECT_TRUE(r.powerUps->magnetize);
    EXPECT_TRUE(r.magnetSlider->object().activeSelf());
    r.seconds(5.0f);
    // About 15 seconds are left at this point. The second pickup sets the time back to 20 instead
    // of adding to it, which would give 35.
    r.trigger("Magnet", {0.0f, 0.5f, 0.0f});
    r.frames(2);
    EXPECT_NEAR(r.powerUps->duration, 20.0f, 0.05f);
    r.seconds(19.8f);
    EXPECT_TRUE(r.powerUps->magnetize);
    r.seconds(0.3f);
    EXPECT_FALSE(r.powerUps->magnetize);
    EXPECT_FALSE(r.magnetSlider->object().activeSelf());
    EXPECT_EQ(r.count("powerUp", "magnet"), 2);
    // Both pickups are reported, but the restart does not end the first magnet, so one end follows
    // two starts.
    EXPECT_EQ(r.count("powerUpEnded", "magnet"), 1);
}

}  // namespace
}  // namespace wobble
