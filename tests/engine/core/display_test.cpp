#include "engine/core/display.h"

#include <gtest/gtest.h>

namespace wobble {
namespace {

TEST(RenderSize, TheLoweredResolutionsShareOfTheWindow) {
    const struct {
        glm::ivec2 drawable, native, resolution, drawn;
    } cases[] = {
        // Untouched: the window's own size, whatever its pixel density.
        {{540, 1170}, {540, 1170}, {540, 1170}, {540, 1170}},
        {{1080, 2340}, {540, 1170}, {540, 1170}, {1080, 2340}},
        // One pixel off each side, and the floor at half the native size.
        {{540, 1170}, {540, 1170}, {539, 1169}, {539, 1169}},
        {{540, 1170}, {540, 1170}, {270, 585}, {270, 585}},
        // A dense or fullscreen window keeps the same share.
        {{1080, 2340}, {540, 1170}, {270, 585}, {540, 1170}},
        // Never more than the window, never under a pixel.
        {{540, 1170}, {540, 1170}, {600, 1300}, {540, 1170}},
        {{540, 1170}, {540, 1170}, {0, 0}, {1, 1}},
        {{0, 0}, {540, 1170}, {270, 585}, {1, 1}},
    };
    for (const auto& c : cases) {
        const glm::ivec2 drawn = renderSizeFor(c.drawable, c.native, c.resolution);
        EXPECT_EQ(drawn, c.drawn) << c.resolution.x << "x" << c.resolution.y << " on " << c.drawable.x << "x"
                                  << c.drawable.y;
    }
}

// The window follows each change of the fullscreen request once: a request
// repeated frame after frame switches it once, so a player who toggles back
// by hand is not overruled until the game asks for something else.
TEST(FullScreenRequests, EachChangeOfTheRequestIsFollowedOnce) {
    FixedDisplay display(glm::ivec2(540, 1170));
    FullScreenRequests window(display);
    EXPECT_EQ(window.next(display), std::nullopt) << "nothing asked yet";

    display.setResolution(539, 1169, true);
    EXPECT_EQ(window.next(display), std::optional<bool>(true));
    for (int frame = 0; frame < 5; ++frame) {
        display.setResolution(538 - frame, 1168 - frame, true);
        EXPECT_EQ(window.next(display), std::nullopt) << "repeated request " << frame;
    }
    display.setResolution(540, 1170, false);
    EXPECT_EQ(window.next(display), std::optional<bool>(false));
    EXPECT_EQ(window.next(display), std::nullopt);
    display.setResolution(540, 1170, true);
    EXPECT_EQ(window.next(display), std::optional<bool>(true));
}

// A display already asked for fullscreen before the window opened is where
// the window starts, not a change; a window that met the display only later
// follows what was asked of it by then.
TEST(FullScreenRequests, WhatTheWindowStartsFrom) {
    FixedDisplay display(glm::ivec2(540, 1170));
    display.setResolution(540, 1170, true);
    FullScreenRequests opened(display);
    EXPECT_EQ(opened.next(display), std::nullopt);
    FullScreenRequests late;
    EXPECT_EQ(late.next(display), std::optional<bool>(true));
    display.setResolution(540, 1170, false);
    EXPECT_EQ(opened.next(display), std::optional<bool>(false));
    EXPECT_EQ(late.next(display), std::optional<bool>(false));
}

}  // namespace
}  // namespace wobble
