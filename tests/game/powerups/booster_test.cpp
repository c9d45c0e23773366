/*
 * Checks the jetpack flight with its coin line, the pull of coins toward the jelly and what two
 * pickup components clear away. For a flight the fixture waits out the start and fixes the speed
 * at 537; takeJetpack() puts a trigger on the jelly to begin the flight, and moveJellyTo() carries
 * the body past the line to end it. Places along the line are computed from where the jelly
 * stands, so they have to be read before it is moved.
 */
#include "game/powerups/booster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/powerups/magnetize.h"
#include "tests/game/powerups/power_up_rig.h"

namespace wobble {
namespace {

using testing::PowerUpRig;

TEST(BoosterLine, BaseCountFollowsTheSpeedWithStrictBounds) {
    // Between full hundreds from 500 to 800 the count is 7, 9 or 11; above 800 it is 13. Exactly
    // 600, 700 or 800 belongs to neither neighbouring band and falls back to 5.
    const std::pair<float, int32_t> cases[] = {
        {450.0f, 5},  {500.0f, 5},  {500.5f, 7}, {599.9f, 7}, {600.0f, 5},  {612.0f, 9},
        {699.9f, 9},  {700.0f, 5},  {750.0f, 11}, {800.0f, 5}, {800.1f, 13}, {900.0f, 13},
    };
    for (const auto& [speed, count] : cases) EXPECT_EQ(Booster::baseCoinCount(speed), count) << speed;
}

struct Flight : ::testing::Test {
    // The upgrade level is written before the rig creates its components, so it is in place when
    // they start.
    PowerUpRig r{nullptr, [](PowerUpRig& rig) { rig.prefs->setFloat("BoosterUpgrades", 3.0f); }};

    // Past the count-in, with the jelly's own speed-up switched off so only
    // the flight changes the speed.
    void SetUp() override {
        r.seconds(3.5f);
        r.player->setEnabled(false);
        // With the 75 that a flight adds this becomes 612, inside the band from 600 to 700.
        r.player->forwardSpeed = 537.0f;
    }
    void takeJetpack() {
        // The box lies on the jelly itself, so they overlap at once; the two frames let the
        // contact and the start of the flight work through.
        r.trigger("Jetpack", r.jelly->transform().position());
        r.frames(2);
    }
    void moveJellyTo(float z) {
        // Height and lane are kept, so only the way along the road changes, and the frame lets the
        // flight react to it.
        glm::vec3 p = r.body->position();
        p.z = z;
        r.body->setPosition(p);
        r.frames(1);
    }
    // The first coin is 40 ahead and the spacing is 10, so the twelfth is 40 + 110 = 150 ahead.
    // This holds only while the jelly still stands where the flight began.
    float lastPlacedZ() const { return r.jelly->transform().position().z + 40.0f + 10.0f * 11.0f; }
};

TEST_F(Flight, PickupStartsItAndTheLineHoldsTwelveCoinsAtLevelThree) {
    const float startZ = r.jelly->transform().position().z;
    takeJetpack();
    EXPECT_TRUE(r.powerUps->boost);
    EXPECT_TRUE(r.jetpack->activeSelf());
    // +50 at the pickup, +25 when the flight starts: 612, a base of 9.
    EXPECT_FLOAT_EQ(r.player->forwardSpeed, 612.0f);
    EXPECT_FALSE(r.obstacleManager->activeSelf());
    // The base of 9 and the upgrade level of 3 add up to 12.
    ASSERT_EQ(r.coins->spawnedCoins.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const glm::vec3 p = r.coins->spawnedCoins[i]->transform().position();
        EXPECT_NEAR(p.z, startZ + 40.0f + 10.0f * static_cast<float>(i), 0.01f);
        EXPECT_FLOAT_EQ(p.y, 6.0f);
        EXPECT_TRUE(p.x == -1.5f || p.x == 0.0f || p.x == 1.5f) << p.x;
        // Each coin's index is logged once, so 0 to 11 appear and 12 must not.
        EXPECT_EQ(r.w.logCount(std::to_string(i)), 1);
    }
    EXPECT_EQ(r.w.logCount("12"), 0);

    // In the air: the camera rises, no low jump, no gravity, the jelly lifts.
    r.seconds(1.0f);
    EXPECT_FLOAT_EQ(r.cameraRig->yPos, 9.0f);
    EXPECT_FALSE(r.lowJump->enabled());
    EXPECT_FALSE(r.body->useGravity());
    EXPECT_FLOAT_EQ(r.jetpack->transform().localScale().x, 0.25f);
    EXPECT_GT(r.jelly->transform().position().y, 2.5f);
    EXPECT_EQ(r.count("powerUp", "booster"), 1);
}

TEST_F(Flight, EndGivesTheSpeedBackAndMovesTheRoadOn) {
    takeJetpack();
    const float roadMark = r.generator->zSpawn;
    // The flight ends 10 past the last coin, so 10.5 is just beyond it. The argument is worked out
    // before the jelly moves.
    moveJellyTo(lastPlacedZ() + 10.5f);
    EXPECT_FALSE(r.powerUps->boost);
    EXPECT_FALSE(r.jetpack->activeSelf());
    EXPECT_FALSE(r.coins->playerisFlying);
    // +50 +25 -75: where it was.
    EXPECT_FLOAT_EQ(r.player->forwardSpeed, 537.0f);
    EXPECT_FLOAT_EQ(r.generator->zSpawn, roadMark + 40.0f);
    EXPECT_TRUE(r.obstacleManager->activeSelf());
    EXPECT_FLOAT_EQ(r.cameraRig->yPos, 4.0f);
    EXPECT_TRUE(r.lowJump->enabled());
    EXPECT_TRUE(r.body->useGravity());
    EXPECT_EQ(r.count("powerUpEnded", "booster"), 1);
    r.seconds(1.0f);
    EXPECT_FLOAT_EQ(r.generator->zSpawn, roadMark + 40.0f) << "the road moves on once per flight";
}

TEST_F(Flight, EndsOncePastTheLastCoinWhereverItIsOrWasPlaced) {
    enum LastCoin { Placed, Collected, PulledBack, PulledBackThenLeftBehind };
    for (LastCoin last : {Placed, Collected, PulledBack, PulledBackThenLeftBehind}) {
        SCOPED_TRACE(last);
        // The framework has already run this once. Running it again in each round sets the speed
        // back to 537 and lets the previous flight settle.
        Flight::SetUp();
        takeJetpack();
        // Makes sure this round has a flight of its own, since the previous round ended one.
        ASSERT_TRUE(r.coins->playerisFlying);
        float end = lastPlacedZ() + 10.0f;
        SceneObject& coin = *r.coins->spawnedCoins.back();
        if (last == Collected) {
            // The coin is gone, yet end stays as computed: the place it was given still decides.
            r.w.scene().destroy(coin);
            r.frames(1);
        } else {
            // The magnet drew it toward the jelly: the end comes sooner.
            glm::vec3 p = coin.transform().position();
            p.z -= 5.0f;
            coin.transform().setPosition(p);
            end -= 5.0f;
        }
        if (last == PulledBackThenLeftBehind) {
            // Switched off by the road while the flight goes on: it leaves
            // the scene, and where it last was still ends the flight.
            const std::weak_ptr<Liveness> life = coin.liveness();
            coin.setActive(false);
            r.w.scene().release(coin);
            r.frames(2);
            EXPECT_TRUE(life.expired()) << "a coin left behind is still held";
        }
        // The mark is approached from both sides: 0.2 before it the flight must go on, 0.2 after
        // it the flight must be over.
        moveJellyTo(end - 0.2f);
        EXPECT_TRUE(r.powerUps->boost);
        moveJellyTo(end + 0.2f);
        EXPECT_FALSE(r.powerUps->boost);
        EXPECT_FALSE(r.coins->playerisFlying);
    }
}

// Once the flight is over the coins of its line are the road's like any
// other: left behind, they leave the scene instead of staying for the run.
TEST_F(Flight, CoinsOfAFinishedLineAreReleasedOnceLeftBehind) {
    takeJetpack();
    std::vector<SceneObject*> line;
    std::vector<std::weak_ptr<Liveness>> lives;
    // Gathered while the flight is running, so the checks do not depend on what the generator
    // keeps in its list afterwards. The weak pointers only watch the coins and do not keep them
    // alive.
    for (const Ref<SceneObject>& coin : r.coins->spawnedCoins) {
        line.push_back(coin.get());
        lives.push_back(coin->liveness());
    }
    ASSERT_EQ(line.size(), 12u);
    moveJellyTo(lastPlacedZ() + 10.5f);
    ASSERT_FALSE(r.powerUps->boost);
    for (SceneObject* coin : line) {
        coin->setActive(false);
        r.w.scene().release(*coin);
    }
    r.frames(2);
    for (size_t i = 0; i < lives.size(); ++i) EXPECT_TRUE(lives[i].expired()) << "coin " << i;
}

TEST(MagnetCoins, FlyToTheJellyFromLessThanTwentyAheadOrFromBehind) {
    PowerUpRig r;
    r.w.plainTemplates({"Coin"});
    const float jellyZ = r.jelly->transform().position().z;
    // A coin flies at 35 per second, which is 0.7 in a frame of 0.02 s. The one 0.3 ahead is
    // nearer than that and would overshoot if the pull did not stop at the jelly; it also gets x
    // 0, so that it lies straight ahead.
    const float offsets[] = {30.0f, 19.9f, -5.0f, 0.3f};
    std::vector<SceneObject*> coins;
    for (float dz : offsets) {
        SceneObject& c = r.w.dormant("coin", {dz < 1.0f && dz > 0.0f ? 0.0f : 1.5f, 0.5f, jellyZ + dz});
        c.addComponent<Magnetize>();
        c.setActive(true);
        coins.push_back(&c);
    }
    r.frames(1);
    for (SceneObject* c : coins) EXPECT_FLOAT_EQ(c->transform().localScale().x, 35.0f);
    auto positions = [&] {
        std::vector<glm::vec3> out;
        for (SceneObject* c : coins) out.push_back(c->transform().position());
        return out;
    };
    const auto off = positions();
    r.frames(5);
    EXPECT_EQ(positions(), off) << "no magnet, no pull";

    r.powerUps->GiveMagnet();
    const auto before = positions();
    r.frames(1);
    const auto after = positions();
    const glm::vec3 target = r.jelly->transform().position();
    EXPECT_EQ(after[0], before[0]) << "30 ahead is out of reach";
    for (size_t i : {size_t{1}, size_t{2}}) {
        EXPECT_NEAR(glm::distance(after[i], before[i]), 35.0f * PowerUpRig::kStep, 1e-3f);
        EXPECT_LT(glm::distance(after[i], target), glm::distance(before[i], target));
    }
    EXPECT_NEAR(glm::distance(after[3], target), 0.0f, 1e-4f) << "a close coin stops on the jelly";
}

TEST(PickupClearing, PackAndMagnetCoinsRemoveWhatTheyAreMeantTo) {
    struct Case {
        bool pack;  // else a magnet coin
        const char* otherTag;
        bool packedAway;  // the other (for the pack) or the coin itself goes
    };
    // The pack removes the other object, while a magnet coin removes itself. Tags have to match
    // exactly: Shald takes the coin away, Shield does not.
    const Case cases[] = {
        {true, "Cutter", true},        {true, "Coin", true},        {true, "Hammer", false},
        {false, "DestroyCoin", true},  {false, "Magnet", true},     {false, "Shald", true},
        {false, "Shield", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherTag);
        PowerUpRig r;
        // Both boxes stand at z 40, far from the jelly, so they meet each other and not the
        // player.
        SceneObject& holder = r.trigger(c.pack ? "Jetpack" : "Coin", {0.0f, 0.5f, 40.0f});
        if (c.pack)
            holder.addComponent<Pack>();
        else
            holder.addComponent<Magnetize>();
        SceneObject& other = r.trigger(c.otherTag, {0.0f, 0.5f, 40.0f});
        // Turns empty once its object is destroyed, so it can be asked after the frames without
        // touching a dead object.
        const Ref<SceneObject> watched(c.pack ? &other : &holder);
        r.frames(2);
        EXPECT_EQ(!watched, c.packedAway);
    }
}

}  // namespace
}  // namespace wobble
