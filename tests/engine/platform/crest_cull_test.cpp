#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include "engine/platform/gl_renderer.h"

namespace wobble {
namespace {

// The run's camera: a little above the road, looking 12 degrees down.
const glm::vec3 kEye{0.0f, 3.3f, 0.0f};
const glm::vec3 kForward = glm::normalize(glm::vec3(0.0f, -std::sin(glm::radians(12.0f)), std::cos(glm::radians(12.0f))));
constexpr float kBend = 0.002f;

float aheadOf(glm::vec3 p) { return glm::dot(p - kEye, kForward); }

// Where the shaders draw a point: lowered by the bend.
glm::vec3 bent(glm::vec3 p) {
    const float d = std::max(aheadOf(p), 0.0f);
    return p - glm::vec3(0.0f, kBend * d * d, 0.0f);
}

// The bent ground is a height field: the ground point under (x, z) drops
// by the bend at its own distance ahead.
float groundUnder(float x, float z) { return bent(glm::vec3(x, 0.0f, z)).y; }

// Marched along the line of sight: does the ground rise above it anywhere
// between the eye and the point?
bool pointHidden(glm::vec3 p) {
    const glm::vec3 target = bent(p);
    for (int i = 1; i < 2000; ++i) {
        const glm::vec3 q = kEye + (target - kEye) * (static_cast<float>(i) / 2000.0f);
        if (q.y < groundUnder(q.x, q.z)) return true;
    }
    return false;
}

bool sphereHidden(glm::vec3 centre, float radius) {
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b <= 6; ++b) {
            const float yaw = glm::two_pi<float>() * static_cast<float>(a) / 12.0f;
            const float tilt = glm::pi<float>() * (static_cast<float>(b) / 6.0f - 0.5f);
            const glm::vec3 dir(std::cos(tilt) * std::cos(yaw), std::sin(tilt), std::cos(tilt) * std::sin(yaw));
            if (!pointHidden(centre + dir * radius)) return false;
        }
    return true;
}

bool culled(glm::vec3 centre, float radius) {
    return behindCrest(centre, radius, aheadOf(centre), kEye, kForward, 0.0f, kBend);
}

// Whatever the test culls must really be out of sight: checked against
// lines of sight marched over the bent ground, across the road and far to
// its sides, low and high, small and large.
TEST(CrestCull, NothingCulledCouldBeSeen) {
    int culledCount = 0, hiddenCount = 0;
    for (float z = 10.0f; z <= 200.0f; z += 7.5f)
        for (float x : {-12.0f, -2.5f, 0.0f, 6.0f})
            for (float y : {-0.5f, 0.3f, 2.0f, 6.0f, 12.0f})
                for (float r : {0.3f, 1.5f, 4.0f}) {
                    const glm::vec3 c(x, y, z);
                    const bool hidden = sphereHidden(c, r);
                    hiddenCount += hidden;
                    if (!culled(c, r)) continue;
                    ++culledCount;
                    EXPECT_TRUE(hidden) << "culled but in sight: centre " << x << " " << y << " " << z << " radius " << r;
                }
    // It must also earn its keep: most of what the crest hides is culled.
    EXPECT_GT(culledCount, hiddenCount / 2);
}

TEST(CrestCull, TheNearRoadTallThingsAndAFlatWorldAreKept) {
    EXPECT_TRUE(culled({0.0f, 0.65f, 90.0f}, 0.45f));   // a coin far past the crest
    EXPECT_FALSE(culled({0.0f, 0.65f, 25.0f}, 0.45f));  // a coin before it
    EXPECT_FALSE(culled({-8.0f, 40.0f, 90.0f}, 3.0f));  // a tower rising over it
    EXPECT_FALSE(behindCrest({0.0f, 0.65f, 90.0f}, 0.45f, 90.0f, kEye, kForward, 0.0f, 0.0f));
    // Looking up, the view is not the one the bounds are worked out for.
    EXPECT_FALSE(behindCrest({0.0f, 0.65f, 90.0f}, 0.45f, 90.0f, kEye, glm::vec3(0.0f, 0.2f, 0.98f), 0.0f, kBend));
}

}  // namespace
}  // namespace wobble
