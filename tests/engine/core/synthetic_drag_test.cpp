/*
 * Checks that a key press or a direct call can be turned into a pointer drag that the engine's
 * input sees as a press, some moves and a release. A drag is stepped into the input feed just
 * before each engine frame, and the test then reads the input state of that frame. Keys are mapped
 * to directions by KeyDrag, which also queues drags, while SyntheticDrag is tested by itself for
 * its exact positions and for cancelling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/synthetic_drag.h"

namespace wobble {
namespace {

struct Seen {
    bool down, held, up;
    glm::vec2 position;
};

// Runs the drag and records the input of each frame. The step must come before the frame, since
// the frame takes in what was fed. The size is twice the centre the tests expect, (270, 585).
std::vector<Seen> run(Engine& engine, KeyDrag& drag, int frames) {
    std::vector<Seen> seen;
    for (int i = 0; i < frames; ++i) {
        drag.step(engine.inputFeed(), {540.0f, 1170.0f});
        engine.frame(1.0f / 60.0f);
        const Input& in = engine.input();
        seen.push_back({in.mouseButtonDown(0), in.mouseButton(0), in.mouseButtonUp(0), in.mousePosition()});
    }
    return seen;
}

TEST(KeyDrag, DragKeysBecomeShortPointerDragsFromTheCentre) {
    struct Case {
        const char* key;
        glm::vec2 direction;  // y up
    };
    const Case cases[] = {{"left", {-1, 0}}, {"a", {-1, 0}}, {"right", {1, 0}}, {"d", {1, 0}},
                          {"up", {0, 1}},    {"w", {0, 1}},  {"down", {0, -1}}, {"s", {0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Engine engine;
        KeyDrag drag;
        ASSERT_TRUE(drag.keyPressed(c.key));
        const auto seen = run(engine, drag, 6);
        const glm::vec2 centre{270.0f, 585.0f};
        EXPECT_TRUE(seen[0].down);
        EXPECT_EQ(seen[0].position, centre);
        // Past a swipe's dead zone while still held, then released far out.
        EXPECT_TRUE(seen[1].held);
        // The dot product measures travel along the key's direction only, so a move the wrong way
        // comes out negative and fails.
        EXPECT_GT(glm::dot(seen[1].position - centre, c.direction), 6.5f);
        const auto release = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.up; });
        ASSERT_NE(release, seen.end());
        EXPECT_NEAR(glm::distance(release->position, centre + c.direction * KeyDrag::kDistance), 0.0f, 1e-3f);
        EXPECT_FALSE(drag.busy());
    }
}

TEST(KeyDrag, OtherKeysAreIgnoredAndQueuedDragsRunOneAfterAnother) {
    Engine engine;
    KeyDrag drag;
    EXPECT_FALSE(drag.keyPressed("space"));
    EXPECT_FALSE(drag.keyPressed("escape"));
    EXPECT_FALSE(drag.busy());
    ASSERT_TRUE(drag.keyPressed("left"));
    ASSERT_TRUE(drag.keyPressed("right"));
    // Long enough for both drags to finish, as the two releases below show.
    const auto seen = run(engine, drag, 14);
    int presses = 0, releases = 0;
    for (const Seen& s : seen) {
        // A bool adds 0 or 1, so these count the frames with a press and those with a release.
        presses += s.down;
        releases += s.up;
        // Never two presses without a release between them.
        EXPECT_LE(presses - releases, 1);
    }
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 2);
    // The pointer ends right of the centre, so "right" ran last, in the order the keys were
    // pressed.
    EXPECT_GT(seen.back().position.x, 270.0f);
}

// The drag itself, whoever starts it: the press and the release on frames
// of their own around the moves, and a cut-short drag letting go only of a
// button it pressed.
TEST(SyntheticDrag, PressesMovesInEqualPartsAndReleasesOnFramesOfTheirOwn) {
    Engine engine;
    SyntheticDrag drag;
    drag.start({100, 200}, {0, 90}, 3);
    std::vector<Seen> seen;
    while (drag.busy()) {
        drag.step(engine.inputFeed());
        engine.frame(1.0f / 60.0f);
        const Input& in = engine.input();
        seen.push_back({in.mouseButtonDown(0), in.mouseButton(0), in.mouseButtonUp(0), in.mousePosition()});
    }
    // One press, three moves and one release. The moves go up by 90 / 3 = 30 each, to 230, 260 and
    // 290, and the release stays at 290.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_TRUE(seen[0].down);
    EXPECT_EQ(seen[0].position, glm::vec2(100, 200));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(seen[i].held && !seen[i].down && !seen[i].up) << i;
        EXPECT_EQ(seen[i].position, glm::vec2(100, 200 + 30 * i)) << i;
    }
    EXPECT_TRUE(seen[4].up);
    EXPECT_EQ(seen[4].position, glm::vec2(100, 290));

    drag.start({0, 0}, {50, 0}, 2);
    // Cancelled before its first step, so no button was pressed and none may be let go.
    drag.cancel(engine.inputFeed());
    engine.frame(1.0f / 60.0f);
    EXPECT_FALSE(drag.busy());
    EXPECT_FALSE(engine.input().mouseButtonDown(0) || engine.input().mouseButtonUp(0));
    drag.start({0, 0}, {50, 0}, 2);
    drag.step(engine.inputFeed());
    // The press needs a frame of its own here; the cancel after it must then send the release.
    engine.frame(1.0f / 60.0f);
    drag.cancel(engine.inputFeed());
    engine.frame(1.0f / 60.0f);
    EXPECT_TRUE(engine.input().mouseButtonUp(0));
    EXPECT_FALSE(drag.busy());
}

}  // namespace
}  // namespace wobble
