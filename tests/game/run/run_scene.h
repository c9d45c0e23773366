/*
 * Writes a scene held as text to a temporary file, loads it into a test world with physics, and
 * keeps pointers to the parts that tests drive. Registration, physics and the event listener come
 * before the load, because the loader has to know the component types and the listener should hear
 * whatever loading emits. Tests then advance the world, look objects up by name and count the
 * recorded events.
 */
#pragma once

// A small run scene in scene data: the jelly, the swipe, the lane
// generator, the run controller with its interface objects, a clock and a
// start count. Loaded through the real loader, so the field names the
// scene files use are checked too.

#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "game/game_module.h"
#include "game/player/player.h"
#include "game/run/game_manager.h"
#include "game/track/generator.h"
#include "tests/game/world.h"

namespace wobble::testing {

// A value starting with "@" refers to an object's id, while a plain name such as "Cutter" refers
// to a template. The templates carry a name and no colliders, so what the generator lays cannot
// hit the jelly and end a run. The ground box is 1 high and centred at y = -0.5, which puts its
// top at 0; along z it reaches from -500 to 2500. Panels that the run is meant to reveal start
// inactive, so a test can tell when they are shown. The countdown slider's maximum of 7 has to
// hold the seconds the revive offer starts from.
inline const char* kRunSceneJson = R"json({
  "name": "Run Test",
  "templates": {
    "Cutter": {"name": "Cutter"}, "Hammer": {"name": "Hammer"}, "Rotating": {"name": "Rotating"},
    "Grill": {"name": "Grill"}, "Swinger": {"name": "Swinger"}, "Thorn": {"name": "Thorn"},
    "Lead": {"name": "Lead"}, "Coins22": {"name": "Coins22"}, "JumpCoins": {"name": "JumpCoins"},
    "Coins10": {"name": "Coins10"}, "Magnet": {"name": "Magnet"}
  },
  "objects": [
    {"id": "swipe", "name": "Swipe", "components": [{"type": "Swipe"}]},
    {"id": "jelly", "name": "Jelly", "tag": "Player", "position": [0, 0.5, 0], "components": [
      {"type": "RigidBody"},
      {"type": "MeshRenderer"},
      {"type": "MeshCollider"},
      {"type": "Player", "fields": {"rb": "@jelly", "swipeControls": "@swipe", "forwardSpeed": 600}},
      {"type": "LowJump"}
    ]},
    {"id": "ground", "name": "Ground", "tag": "Ground", "position": [0, -0.5, 1000], "components": [
      {"type": "BoxCollider", "fields": {"size": [20, 1, 3000]}}
    ]},
    {"id": "generator", "name": "Generator", "components": [
      {"type": "Generator", "fields": {
        "hurdles": ["Cutter", "Cutter", "Cutter", "Cutter", "Cutter", "Cutter"],
        "enableCoins": ["Lead"], "coins": ["Coins22", "JumpCoins", "Coins10"], "PowerUps": ["Magnet"],
        "modeObstacles": ["Cutter"], "distanceBTWObstacles": 10, "zSpawn": 0,
        "leftLane": [-1.5, 0.5, 0], "middleLane": [0, 0.5, 0], "rightLane": [1.5, 0.5, 0],
        "player": "@jelly", "clock": "@manager", "jelly": "@jelly"}}
    ]},
    {"id": "counter", "name": "Counter", "components": [{"type": "Text"}]},
    {"id": "startCounter", "name": "StartCounter", "components": [{"type": "Text"}]},
    {"id": "countDown", "name": "CountDown", "active": false, "components": [{"type": "Slider", "fields": {"maxValue": 7}}]},
    {"id": "gameOverUI", "name": "GameOverUI", "active": false},
    {"id": "healthBar", "name": "HealthBar"},
    {"id": "pausePanel", "name": "PausePanel", "active": false},
    {"id": "pauseButton", "name": "PauseButton"},
    {"id": "reviveButton", "name": "ReviveButton", "active": false},
    {"id": "reviving", "name": "Reviving", "active": false},
    {"id": "worldCurve", "name": "WorldCurve", "components": [{"type": "Animator"}]},
    {"id": "manager", "name": "GameManager", "components": [
      {"type": "Clock"},
      {"type": "StartCount", "fields": {"counter": "@startCounter"}},
      {"type": "GameManager", "fields": {
        "player": "@jelly", "counter": "@counter", "gameOverUI": "@gameOverUI", "healthBar": "@healthBar",
        "rb": "@jelly", "worldCurve": "@worldCurve", "obstaclesGenerator": "@generator",
        "gameObject": "Cutter", "rotatingCutter": "Rotating", "grillBlue": "Grill", "swinger": "Swinger",
        "thornStick": "Thorn", "hammer": "Hammer", "Jelly": "@jelly", "mesh": "@jelly",
        "pausePanel": "@pausePanel", "pauseButton": "@pauseButton", "countDown": "@countDown",
        "reviveButton": "@reviveButton", "myPlayer": "@jelly", "reviving": "@reviving",
        "rbPlayer": "@jelly", "playerScript": "@jelly", "mainPlayer": "@jelly"}}
    ]}
  ]
})json";

// The listener captures this object's address, so an instance has to stay where it was constructed
// and must not be copied or moved.
struct RunScene {
    World w;
    // Built from the world's engine, so it has to be declared after w; members are destroyed in
    // reverse, which also takes physics down before the engine.
    PhysicsWorld physics{w.engine};
    // Type and fields of the events heard, in order of arrival, starting with those emitted during
    // the load.
    std::vector<std::pair<std::string, nlohmann::json>> events;

    // These point into the loaded scene, which owns the objects; they are good only while that
    // scene keeps them.
    Player* player = nullptr;
    RigidBody* body = nullptr;
    SceneObject* jelly = nullptr;
    GameManager* manager = nullptr;
    Generator* generator = nullptr;

    RunScene() {
        registerPhysicsComponents();
        registerPresentComponents();
        registerGameComponents();
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
        // A unique path keeps tests running at the same time from overwriting each other's scene.
        const auto file = uniqueTempPath("wobble_run_scene");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file.
        std::ofstream(file) << kRunSceneJson;
        std::vector<std::string> errors;
        const bool ok = w.engine.sceneManager().loadSceneFile(file, &errors);
        // Loader messages fail the test even when the load itself succeeds, which is how a
        // misspelt field name comes to light.
        for (const auto& e : errors) ADD_FAILURE() << e;
        // A constructor cannot use the fatal assertions, which return from the function, so a
        // throw stops the test before the lookups below.
        if (!ok) throw std::runtime_error("the run scene did not load");
        jelly = w.scene().findByName("Jelly");
        player = jelly->getComponent<Player>();
        body = jelly->getComponent<RigidBody>();
        manager = w.scene().findComponent<GameManager>();
        generator = w.scene().findComponent<Generator>();
    }

    // Searches inactive objects too, which a hidden panel needs. The first match wins if a name is
    // repeated, and an unknown name throws instead of handing back null.
    SceneObject& object(const std::string& name) {
        for (const auto& o : w.scene().objects())
            if (o->name() == name) return *o;
        throw std::runtime_error("no object " + name);
    }
    // Reads the object's own flag, whatever the state of a parent.
    bool active(const std::string& name) { return object(name).activeSelf(); }
    int count(const std::string& type) const {
        int n = 0;
        // Each exact match of the type adds 1, since the comparison converts to 0 or 1.
        for (const auto& [t, f] : events) n += t == type;
        return n;
    }
};

}  // namespace wobble::testing
