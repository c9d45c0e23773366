#include <gtest/gtest.h>

#include "app/replay/input_script.h"
#include "app/replay/replay_file.h"
#include "engine/core/engine.h"

namespace wobble {
namespace {

TEST(InputScriptTest, SwipeBecomesOneDragOverFollowingFrames) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("# a comment\nat 1.0 swipe left\n\nat 2 key Escape\n", "s", {540, 1170}, script,
                                   error))
        << error;
    InputFeed feed;
    Input input;
    std::vector<glm::vec2> positions;
    bool sawDown = false, sawUp = false, sawEscape = false;
    for (int64_t f = 0; f < 130; ++f) {
        script.feed(f, feed);
        input.latch(feed, static_cast<double>(f) / 60.0);
        if (input.mouseButtonDown(0)) {
            EXPECT_EQ(f, 60);
            sawDown = true;
        }
        if (input.mouseButton(0)) positions.push_back(input.mousePosition());
        sawUp |= input.mouseButtonUp(0);
        if (input.keyDown("escape")) {
            EXPECT_EQ(f, 120);
            sawEscape = true;
        }
    }
    EXPECT_TRUE(sawDown && sawUp && sawEscape);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.front(), glm::vec2(270, 585));
    EXPECT_LT(positions.back().x, 270.0f - 200.0f);
    EXPECT_EQ(positions.back().y, 585.0f);
}

TEST(InputScriptTest, DoubleTapGivesTapCountTwo) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("at 0.5 double-tap 270 900", "s", {540, 1170}, script, error)) << error;
    InputFeed feed;
    Input input;
    int maxTaps = 0;
    for (int64_t f = 0; f < 60; ++f) {
        script.feed(f, feed);
        input.latch(feed, static_cast<double>(f) / 60.0);
        for (const auto& t : input.touches()) {
            if (t.phase == TouchPhase::Began) maxTaps = std::max(maxTaps, t.tapCount);
            EXPECT_EQ(t.position, glm::vec2(270, 900));
        }
    }
    EXPECT_EQ(maxTaps, 2);
}

TEST(InputScriptTest, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"at x swipe left", "s:1: expected 'at SECONDS"},
        {"\nat 1 swipe sideways", "s:2: unknown swipe direction"},
        {"at 1 fly", "s:1: unknown action 'fly'"},
        {"at 1 click 10", "s:1: click needs X Y"},
        {"at 1 hold key a", "s:1: expected 'hold key NAME SECONDS'"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, "s", {540, 1170}, script, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

struct ReplayFileTest : ::testing::Test {
    std::string recorded() {
        ReplayHeader h;
        h.seed = 99;
        h.scene = "Jelly GamePlay";
        h.prefs = {{"Coins", 12}, {"Magnet", 5.0}};
        ReplayWriter w(h, "1.2.3");
        w.add(10, {InputEvent::Kind::MouseMove, 0, false, {270.25f, 585.0f}, {}});
        w.add(10, {InputEvent::Kind::MouseButton, 0, true, {}, {}});
        w.add(12, {InputEvent::Kind::KeyDown, 0, false, {}, "escape"});
        w.add(13, {InputEvent::Kind::TouchUp, 3, true, {1, 2}, {}});
        w.add(14, {InputEvent::Kind::Focus, 0, false, {}, {}});
        return w.finish(200, {{"frames", 200}, {"scene", "Jelly GamePlay"}});
    }
};

TEST_F(ReplayFileTest, RoundTripKeepsHeaderEventsAndSummary) {
    ReplayFile f;
    std::string error;
    ASSERT_TRUE(ReplayFile::parse(recorded(), "r", "1.2.3", f, error)) << error;
    EXPECT_EQ(f.header().seed, 99u);
    EXPECT_EQ(f.header().scene, "Jelly GamePlay");
    EXPECT_EQ(f.header().prefs["Coins"], 12);
    EXPECT_TRUE(f.header().prefs["Magnet"].is_number_float());
    EXPECT_EQ(f.frames(), 200);
    EXPECT_EQ(f.summary()["frames"], 200);
    Engine engine;
    for (int64_t frame = 0; frame <= 14; ++frame) {
        f.feed(frame, engine);
        engine.frame(1.0f / 60.0f);
        if (frame == 10) {
            EXPECT_TRUE(engine.input().mouseButtonDown(0));
            EXPECT_EQ(engine.input().mousePosition(), glm::vec2(270.25f, 585.0f));
        }
        if (frame == 12) {
            EXPECT_TRUE(engine.input().keyDown("escape"));
        }
    }
    EXPECT_FALSE(engine.focused());
}

TEST_F(ReplayFileTest, RefusesOtherVersionsAndDamage) {
    const std::string good = recorded();
    std::string flipped = good;
    flipped[flipped.find("f 12 kd escape") + 2] = '9';
    const struct {
        std::string text;
        std::string version;
        const char* message;
    } cases[] = {
        {good, "9.9.9", "recorded by version 1.2.3; this is version 9.9.9"},
        {good.substr(0, good.size() / 2), "1.2.3", "truncated"},
        {flipped, "1.2.3", "checksum does not match"},
        {"hello", "1.2.3", "not a Wobble Lanes replay"},
        {"", "1.2.3", "not a Wobble Lanes replay"},
    };
    for (const auto& c : cases) {
        ReplayFile f;
        std::string error;
        EXPECT_FALSE(ReplayFile::parse(c.text, "r", c.version, f, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace wobble
