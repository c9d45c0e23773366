#include "game/track/timed_spawners.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "game/player/player.h"
#include "game/track/roller_room.h"

namespace wobble {

void RollerSpawner::describe(Fields<RollerSpawner>& f) {
    f.field("roller", &RollerSpawner::roller);
    f.field("player", &RollerSpawner::player);
    f.field("y", &RollerSpawner::y);
}

void RollerSpawner::drawInterval() {
    minimumtimeBTWSpawns = kIntervals[random().range(0, 5)];
    time = minimumtimeBTWSpawns;
}

void RollerSpawner::onStart() { drawInterval(); }

void RollerSpawner::onFrame() {
    // The field `time` hides Component::time(), hence the engine's clock.
    time -= engine().time().deltaTime();
    const bool forced = input().key("r");
    if (time <= 0.0f || forced) {
        // A long frame sends one roller and restarts the full interval; the
        // surplus is not carried over. The next interval is drawn now even
        // if this roller has to wait, so the road's draws keep their order.
        drawInterval();
        waiting_ = true;
    }
    if (!waiting_) return;
    const float z = player ? player->transform().position().z : 0.0f;
    const float speed = playerSpeed();
    // Where every lane is taken around the spot the jelly would meet it,
    // the roller could not be jumped: it waits until the road lets it.
    const float meet = RollerRoom::meetingZ(z, speed, z + kAhead);
    // Nor is it sent before the road generators have laid the road past
    // that spot: what they place later could close the last lane.
    if (!forced && (!RollerRoom::roadLaidPast(scene(), RollerRoom::stretchEnd(speed, meet)) ||
                    !RollerRoom::leavesALane(scene(), z, speed, meet)))
        return;
    waiting_ = false;
    scene().instantiate(roller, glm::vec3(kX, y, z + kAhead));
    engine().events().emit("rollerSent", {{"x", kX}, {"z", z + kAhead}});
}

float RollerSpawner::playerSpeed() const {
    // The run's speed setting, not the body's: a jump's first step stops
    // the body's forward motion for a moment.
    const Player* p = player ? player->getComponent<Player>() : nullptr;
    return p ? p->forwardSpeed * engine().time().physicsStep() : 0.0f;
}

void PieGenerator::describe(Fields<PieGenerator>& f) {
    f.field("player", &PieGenerator::player);
    f.field("pie", &PieGenerator::pie);
    f.field("obstacles", &PieGenerator::obstacles);
    f.field("rotation", &PieGenerator::rotation);
}

void PieGenerator::onStart() { timer = kInterval; }

void PieGenerator::onFrame() {
    timer -= time().deltaTime();
    if (timer > 0.0f) return;
    static constexpr float kLaneX[3] = {-1.5f, 0.0f, 1.5f};
    const int32_t lane = random().range(1, 4);
    const float z = player ? player->transform().position().z : 0.0f;
    spawnPosition = glm::vec3(kLaneX[lane - 1], kHeight, z + kAhead);
    const glm::quat tilt = glm::angleAxis(rotation, glm::vec3(1.0f, 0.0f, 0.0f));
    scene().instantiate(pie, spawnPosition, tilt);
    timer = kInterval;
    log().info("A pie is coming!");
    engine().events().emit("pieSent", {{"lane", lane - 1}, {"x", spawnPosition.x}, {"z", spawnPosition.z}});
}

}  // namespace wobble
