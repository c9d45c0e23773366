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

}  // namespace
}  // namespace wobble
