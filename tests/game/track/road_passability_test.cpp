// The generated road is fair: whatever the draws, the jelly always has a way
// through. The road generators of the run scene (with its own settings and
// template names) are run headless over many seeds while a stand-in jelly
// runs at the run's forward speed; every hazard they place is then given
// the footprint of its real template, and a search over the moves the
// jelly has (lane changes, jumps) checks that some sequence of moves gets
// past every stretch at the speed of that moment.
//
// WOBBLE_ROAD_MINUTES sets how many seeded minutes are checked (the default
// is a slice that suits a debug build); scripts/road_check runs 1,000.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "game/game_data.h"
#include "game/game_module.h"
#include "game/hazards/movers.h"
#include "game/hazards/props.h"
#include "game/player/player.h"
#include "game/track/generator.h"
#include "tests/game/world.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;

// ---- the jelly, as the run moves it ----------------------------------------

constexpr float kStep = 0.02f;          // physics step
constexpr float kGoAt = 3.0f;           // the count-in releases the jelly
constexpr float kStartSpeed = 500.0f;   // forwardSpeed in the run scene
constexpr float kJumpSpeed = 8.5f;
constexpr float kRiseGravity = 2.0f * 9.81f;   // a rising jelly feels twice the pull
constexpr float kFallGravity = 1.75f * 9.81f;  // a falling one 1.75 times
constexpr float kLaneX[3] = {-1.5f, 0.0f, 1.5f};
constexpr float kHalfJelly = 0.5f;  // a unit cube standing on the road

float forwardSpeedAt(float t) {
    if (t <= kGoAt) return kStartSpeed;
    return std::min(kStartSpeed + 2.0f * (t - kGoAt), 825.0f);
}

// How far the jelly has run by run time t (it starts at z 0 on "Go!").
float jellyZAt(float t) {
    const float tau = std::max(0.0f, t - kGoAt);
    const float toTop = (825.0f - kStartSpeed) / 2.0f;
    const float accel = std::min(tau, toTop);
    float z = (kStartSpeed * accel + accel * accel) * kStep;
    if (tau > toTop) z += 825.0f * kStep * (tau - toTop);
    return z;
}

float laneFollowRate(float fs) {
    if (fs > 800.0f) return 20.0f;
    if (fs > 700.0f && fs < 800.0f) return 15.0f;
    if (fs > 600.0f && fs < 700.0f) return 10.0f;
    return 7.0f;
}

// Height of the jelly's underside a number of steps into a jump; below 0
// it has landed.
float jumpHeight(int32_t steps) {
    const float t = static_cast<float>(steps) * kStep;
    const float tPeak = kJumpSpeed / kRiseGravity;
    if (t <= tPeak) return kJumpSpeed * t - 0.5f * kRiseGravity * t * t;
    const float peak = kJumpSpeed * kJumpSpeed / (2.0f * kRiseGravity);
    const float d = t - tPeak;
    return peak - 0.5f * kFallGravity * d * d;
}

// ---- hazard footprints ------------------------------------------------------

struct Box {
    glm::vec3 min{1e9f};
    glm::vec3 max{-1e9f};
    bool empty() const { return min.x > max.x; }
    void add(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

// Tags the jelly must not touch: they break it (the fracture's tags),
// squash it, knock it out or stun it. A slicer alone never ends a run and a
// pie only splashes.
const std::set<std::string> kHarmful = {"Cutter", "Swinger", "Grill",    "Hammer", "Handle",
                                        "Roller", "Couch",   "Lollipop", "Fist",   "Candy"};

// How a placed hazard moves, where that widens what it covers. The
// template's own components say it, so a new template is modelled the same
// way as the old ones that carry the same movers.
struct Footprint {
    std::vector<Box> boxes;    // relative to where the template is placed
    bool centred = false;      // moves itself to x 0 when it starts
    bool laidAcross = false;   // lays itself across the road at a fixed height
    bool spinsAboutY = false;  // turns about its own y axis: sweeps a disc
    bool stretched = false;    // lengthened along z by the forward speed when it starts
    float speedZ = 0.0f;       // runs down the road at this speed
    // Puts itself at one of two spots beside the road, whatever x it was
    // placed at: then bySide holds its boxes at either spot, in road
    // coordinates across and relative to its own z along the road.
    bool positioned = false;
    std::array<std::vector<Box>, 2> bySide;
};

// The horizontal swinger's clip (data/animation) swings it this far either
// way of hanging straight down.
constexpr float kHorizontalSwing = 60.0f;

// Hazards that drop on their lane when the jelly draws level: no height is
// safe under them.
bool dropsOnItsLane(const std::string& templateName) { return templateName == "Hammer"; }

Box worldBox(const Transform& t, glm::vec3 center, glm::vec3 half) {
    const glm::mat4 m = t.worldMatrix();
    Box out;
    for (int i = 0; i < 8; ++i)
        out.add(glm::vec3(m * glm::vec4(center + half * glm::vec3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1), 1)));
    return out;
}

// The parts of a placed template that the jelly must not touch.
std::vector<SceneObject*> harmfulParts(SceneObject& root) {
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> stack = {&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (Transform* c : o->transform().children()) stack.push_back(&c->object());
        if (kHarmful.count(o->tag())) out.push_back(o);
    }
    return out;
}

// The box a collider fills where its object now stands.
Box colliderBox(const SceneObject& o, const Collider& c) {
    glm::vec3 center = c.center(), half(0.5f);
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        half = box->size() * 0.5f;
    } else if (const auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
        half = glm::vec3(sph->radius());
    } else if (const auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
        half = glm::vec3(k->radius());
        half[std::clamp(static_cast<int>(k->direction()), 0, 2)] = std::max(k->radius(), k->height() * 0.5f);
    }
    return worldBox(o.transform(), center, half);
}

// Instantiates every template once with the real data and measures the
// colliders that carry a harmful tag.
std::map<std::string, Footprint> measureFootprints() {
    Engine engine;
    engine.log().setEchoToStderr(false);
    PhysicsWorld physics(engine);
    engine.setPhysics(&physics);
    engine.services().provide<PhysicsWorld>(&physics);
    const auto errors = loadGameData(engine, kData);
    for (const auto& e : errors) ADD_FAILURE() << e;

    std::map<std::string, Footprint> out;
    for (const std::string& name : engine.templates().names()) {
        Ref<SceneObject> root = engine.scene().instantiate(*engine.templates().find(name), glm::vec3(0.0f));
        if (!root) continue;
        Footprint fp;
        fp.centred = root->getComponent<ReTransformHori>() != nullptr;
        fp.laidAcross = root->getComponent<ReTransform>() != nullptr;
        fp.spinsAboutY = root->getComponent<RotatorY>() != nullptr;
        fp.stretched = root->getComponent<Scaler>() != nullptr;
        if (root->getComponent<TransformForward>()) fp.speedZ = TransformForward::kSpeed;
        if (fp.laidAcross) {
            root->transform().setPosition(glm::vec3(0.0f, ReTransform::kHeight, 0.0f));
            root->transform().setEulerAngles(glm::vec3(ReTransform::kEuler[0], ReTransform::kEuler[1], ReTransform::kEuler[2]));
        }
        // Swinging parts: every angle of the swing, about z for a pendulum
        // swung across the road (its clip swings it kHorizontalSwing degrees
        // either way), all the way round about x for a swinger's arm.
        SceneObject* pendulum = nullptr;
        if (auto* swing = root->getComponentInChildren<SwingerHorizontal>(true)) pendulum = &swing->object();
        SceneObject* arm = nullptr;
        if (auto* turn = root->getComponentInChildren<SwingerRotation>(true)) arm = &turn->object();
        for (SceneObject* o : harmfulParts(*root)) {
            SceneObject* swinging = nullptr;
            for (const Transform* t = &o->transform(); t && !swinging; t = t->parent())
                if (&t->object() == pendulum || &t->object() == arm) swinging = &t->object();
            for (const auto* c : o->getComponents<Collider>()) {
                if (swinging) {
                    const glm::quat rest = swinging->transform().localRotation();
                    const bool across = swinging == pendulum;
                    const float from = across ? -kHorizontalSwing : 0.0f, to = across ? kHorizontalSwing : 360.0f;
                    for (float deg = from; deg <= to + 0.01f; deg += 2.5f) {
                        const glm::vec3 euler = across ? glm::vec3(0.0f, 0.0f, deg) : glm::vec3(deg, 0.0f, 0.0f);
                        swinging->transform().setLocalEulerAngles(euler);
                        fp.boxes.push_back(colliderBox(*o, *c));
                    }
                    swinging->transform().setLocalRotation(rest);
                    continue;
                }
                Box b = colliderBox(*o, *c);
                if (dropsOnItsLane(name)) {
                    b.min.y = -1.0f;
                    b.max.y = 100.0f;
                }
                fp.boxes.push_back(b);
            }
        }
        if (auto* side = root->getComponent<Positioner>(); side && !fp.boxes.empty()) {
            // Measured again where the component's own rule puts it on each
            // side (as its start does, with the z of its placement kept at 0).
            fp.positioned = true;
            for (int32_t s = 0; s < 2; ++s) {
                Positioner::placeOnSide(root->transform(), s, side->two);
                for (SceneObject* o : harmfulParts(*root))
                    for (const auto* c : o->getComponents<Collider>()) fp.bySide[static_cast<size_t>(s)].push_back(colliderBox(*o, *c));
            }
        }
        if (!fp.boxes.empty()) out[name] = fp;
        engine.scene().destroy(*root);
        engine.frame(1.0f / 60.0f);
    }
    return out;
}

// ---- the generated road -----------------------------------------------------

struct Placed {
    std::string name;
    glm::vec3 position;
    float time;
    std::string by;
    bool sideProp = false;  // beside the road, out of the jelly's way
    int32_t side = -1;      // the side a self-positioning template drew, once started
};

// The run scene cut down to its road generators, the jelly as a bare object
// and its templates as plain named objects: the generators' own settings,
// draws and timing, without physics or rendering.
nlohmann::json roadScene() {
    std::ifstream in(kData / "scenes" / "jelly_gameplay.json");
    const nlohmann::json full = nlohmann::json::parse(in);
    const std::set<std::string> generators = {"Generator", "TwoLanesGenerator", "LanesManeger", "ObstacleGenerator",
                                              "RollerSpawner"};
    nlohmann::json kept = nlohmann::json::array();
    std::set<std::string> ids = {"jelly"};
    std::set<std::string> wanted;  // ids the kept components point at
    for (const auto& o : full["objects"]) {
        bool keep = false;
        for (const auto& c : o.value("components", nlohmann::json::array())) keep = keep || generators.count(c["type"]);
        if (!keep) continue;
        nlohmann::json copy = o;
        copy.erase("children");
        for (auto& c : copy["components"])
            for (auto& [k, v] : c["fields"].items()) {
                if (v.is_string() && v.get<std::string>().rfind('@', 0) == 0) wanted.insert(v.get<std::string>().substr(1));
                if (v.is_array())
                    for (const auto& e : v)
                        if (e.is_string() && e.get<std::string>().rfind('@', 0) == 0) wanted.insert(e.get<std::string>().substr(1));
            }
        ids.insert(copy.value("id", ""));
        kept.push_back(copy);
    }
    // Spawn points and other plain markers the generators use.
    for (const auto& o : full["objects"])
        if (o.contains("id") && wanted.count(o["id"]) && !ids.count(o["id"]) && !o.contains("components")) {
            kept.push_back(o);
            ids.insert(o["id"].get<std::string>());
        }
    // The jelly carries its speed setting (left disabled, so it runs no
    // physics of its own): the roller senders read it.
    kept.push_back({{"id", "jelly"},
                    {"name", "Jelly"},
                    {"tag", "Player"},
                    {"position", {0, 0.5, 0}},
                    {"components", {{{"type", "Player"}, {"enabled", false}, {"fields", {{"forwardSpeed", kStartSpeed}}}}}}});
    // References to anything left out (the clock, the jelly's parts) go.
    for (auto& o : kept) {
        if (!o.contains("components")) continue;
        for (auto& c : o["components"]) {
            std::vector<std::string> drop;
            for (auto& [k, v] : c["fields"].items())
                if (v.is_string() && v.get<std::string>().rfind('@', 0) == 0 && !ids.count(v.get<std::string>().substr(1)))
                    drop.push_back(k);
            for (const auto& k : drop) c["fields"].erase(k);
        }
    }
    nlohmann::json scene = {{"name", "Road Check"}, {"objects", kept}, {"templates", nlohmann::json::object()}};
    return scene;
}

// The obstacle mix of the run controller: the lane generator's slots at
// 100 s and 200 s, with the controller's own template names.
std::array<std::vector<std::string>, 2> obstacleMix() {
    std::ifstream in(kData / "scenes" / "jelly_gameplay.json");
    const nlohmann::json full = nlohmann::json::parse(in);
    for (const auto& o : full["objects"])
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c["type"] == "GameManager") {
                const auto& f = c["fields"];
                const std::string g = f["gameObject"], rc = f["rotatingCutter"], gb = f["grillBlue"],
                                  sw = f["swinger"], ts = f["thornStick"], h = f["hammer"];
                return {std::vector<std::string>{gb, rc, gb, rc, gb, g}, std::vector<std::string>{g, rc, gb, sw, ts, h}};
            }
    ADD_FAILURE() << "no GameManager in the run scene";
    return {};
}

// The run's templates cut down to names, tags and transforms, with only the
// components that centre a piece across the road.
nlohmann::json bareObject(const nlohmann::json& o, bool root) {
    nlohmann::json out = nlohmann::json::object();
    if (!o.is_object()) return out;
    for (const char* k : {"name", "tag", "position", "rotation", "scale", "active"})
        if (o.contains(k)) out[k] = o[k];
    // A template that moves itself across the road keeps the component that
    // does it; the one that draws its side keeps its draw too, so the
    // generators' draws after it come out as in a run.
    if (root && o.contains("components"))
        for (const auto& c : o["components"]) {
            if (c["type"] == "ReTransformHori" || c["type"] == "ReTransform") out["components"].push_back({{"type", c["type"]}});
            if (c["type"] == "Positioner") out["components"].push_back(c);
        }
    if (o.contains("children"))
        for (const auto& c : o["children"]) out["children"].push_back(bareObject(c, false));
    return out;
}

std::map<std::string, nlohmann::json> bareTemplates() {
    std::map<std::string, nlohmann::json> out;
    for (const auto& entry : std::filesystem::directory_iterator(kData / "templates")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const nlohmann::json doc = nlohmann::json::parse(in);
        if (!doc.is_object() || !doc.contains("templates")) continue;
        for (const auto& [name, t] : doc["templates"].items()) out[name] = bareObject(t, true);
    }
    return out;
}

// Templates whose root runs down the road by itself.
std::set<std::string> runningTemplates() {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(kData / "templates")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const nlohmann::json doc = nlohmann::json::parse(in);
        if (!doc.is_object() || !doc.contains("templates")) continue;
        for (const auto& [name, t] : doc["templates"].items())
            if (t.is_object() && t.contains("components"))
            for (const auto& c : t["components"])
                if (c["type"] == "TransformForward") out.insert(name);
    }
    return out;
}

std::vector<Placed> generateRoad(uint64_t seed, float seconds, const std::set<std::string>& templateNames) {
    testing::World w;
    registerPhysicsComponents();
    registerPresentComponents();
    registerGameComponents();
    w.engine.random().setSeed(seed);
    {
        nlohmann::json plain = nlohmann::json::object();
        for (const auto& n : templateNames) plain[n] = {{"name", n}};
        // Obstacles keep their shape of tagged parts and their centring, so
        // the senders' rules that look the road up by tag see what a run has.
        for (const auto& [n, t] : bareTemplates())
            if (plain.contains(n)) plain[n] = t;
        const auto errors = w.engine.templates().loadDocument(plain, "plain", "/templates");
        for (const auto& e : errors) ADD_FAILURE() << e;
    }
    const auto file = uniqueTempPath("wobble_road_check");
    std::ofstream(file) << roadScene().dump();
    std::vector<std::string> errors;
    if (!w.engine.sceneManager().loadSceneFile(file, &errors)) {
        for (const auto& e : errors) ADD_FAILURE() << e;
        return {};
    }
    std::filesystem::remove(file);

    std::vector<Placed> placed;
    // Self-positioning pieces placed this frame: their side is drawn when
    // they start, at the next frame.
    struct Unstarted {
        Ref<SceneObject> object;
        size_t index;
        int64_t placedBefore;
    };
    std::vector<Unstarted> unstarted;
    int64_t framesRun = 0;
    w.engine.events().addListener([&](const std::string& type, const nlohmann::json& f) {
        if (type == "rollerSent") {
            placed.push_back({"Roller", {f["x"], 0.0f, f["z"]}, static_cast<float>(w.engine.time().time()), "RollerSpawner"});
            return;
        }
        if (type != "obstaclePlaced") return;
        placed.push_back({f["template"], {f["position"][0], f["position"][1], f["position"][2]},
                          static_cast<float>(w.engine.time().time()), f.value("by", ""), f.value("kind", "") == "sideProp"});
        // The placement is announced right after it joined the scene as
        // its newest root.
        const auto roots = w.scene().roots();
        if (!roots.empty() && roots.back()->name() == placed.back().name && roots.back()->getComponent<Positioner>())
            unstarted.push_back({roots.back(), placed.size() - 1, framesRun});
    });

    SceneObject* jelly = w.scene().findByName("Jelly");
    Player* speedSetting = jelly->getComponent<Player>();
    Generator* lanes = w.scene().findComponent<Generator>();
    const auto mix = obstacleMix();
    std::set<SceneObject*> keep;
    for (SceneObject* o : w.scene().roots()) keep.insert(o);
    const std::set<std::string> running = runningTemplates();

    const float dt = 1.0f / 60.0f;
    float t = 0.0f, z = 0.0f;
    int32_t phase = 0;
    for (int64_t frame = 0; t < seconds; ++frame) {
        w.engine.frame(dt);
        ++framesRun;
        const auto started = std::remove_if(unstarted.begin(), unstarted.end(), [&](const Unstarted& u) {
            if (u.placedBefore >= framesRun - 1) return false;
            if (u.object) placed[u.index].side = u.object->getComponent<Positioner>()->side();
            return true;
        });
        unstarted.erase(started, unstarted.end());
        t += dt;
        if (t > kGoAt) z += forwardSpeedAt(t) * kStep * dt;
        jelly->transform().setPosition({0.0f, 0.5f, z});
        if (speedSetting) speedSetting->forwardSpeed = forwardSpeedAt(t);
        // Rollers and couches come down the road as they do in a run.
        for (SceneObject* o : w.scene().roots())
            if (!keep.count(o) && running.count(o->name())) {
                glm::vec3 p = o->transform().position();
                p.z += TransformForward::kSpeed * dt;
                o->transform().setPosition(p);
            }
        if (phase < 2 && t >= 100.0f * static_cast<float>(phase + 1)) {
            for (size_t i = 0; i < 6 && i < lanes->hurdles.size(); ++i)
                lanes->hurdles[i] = *w.engine.templates().find(mix[static_cast<size_t>(phase)][i]);
            ++phase;
        }
        // What the jelly left behind far back has no part in the check and
        // would only slow the frames down; the generators track nothing
        // that far back.
        if (frame % 600 == 0)
            for (SceneObject* o : w.scene().roots())
                if (!keep.count(o) && o->transform().position().z < z - 120.0f) w.scene().destroy(*o);
    }
    return placed;
}

// ---- the search -------------------------------------------------------------

struct Hazard {
    Box box;
    std::string name;  // the template, and which generator placed it
};

struct Blockage {
    float time;
    float z;
    std::string near;
};

// Moves the jelly can choose every tenth of a second: stay, change lane by
// one, jump (on the ground). Between choices it follows the game's own lane
// following and jump arc. A stretch is impassable when no sequence of
// moves gets through it.
class RoadSearch {
public:
    static constexpr int32_t kChoiceSteps = 5;
    static constexpr int32_t kXSlots = 61;  // x from -1.5 to 1.5 by 0.05
    static constexpr int32_t kAirSlots = 64;
    static constexpr float kMargin = 0.05f;
    // A player's timing is never exact: every hazard is met as if it were
    // this many seconds longer on either side.
    static constexpr float kTimingSlack = 0.06f;

    explicit RoadSearch(std::vector<Hazard> hazards) : hazards_(std::move(hazards)) {
        std::sort(hazards_.begin(), hazards_.end(), [](const Hazard& a, const Hazard& b) { return a.box.min.z < b.box.min.z; });
        maxDepth_ = 0.0f;
        for (const Hazard& h : hazards_) maxDepth_ = std::max(maxDepth_, h.box.max.z - h.box.min.z);
    }

    // From the release at z 0 until `seconds`; `from` starts the jelly later
    // in the run (at z 0 all the same), at the speed of that moment.
    std::vector<Blockage> run(float seconds, float from = kGoAt) {
        std::vector<Blockage> out;
        std::vector<State> states = freshStates();
        float t = from, z = 0.0f;
        size_t first = 0;
        while (t < seconds) {
            const float fs = forwardSpeedAt(t);
            const float v = fs * kStep;
            const float k = std::clamp(laneFollowRate(fs) * kStep, 0.0f, 1.0f);
            const float zEnd = z + v * kStep * kChoiceSteps;
            while (first < hazards_.size() && hazards_[first].box.min.z + maxDepth_ < z - 2.0f) ++first;
            std::vector<const Hazard*> near;
            for (size_t i = first; i < hazards_.size() && hazards_[i].box.min.z < zEnd + 1.0f; ++i)
                if (hazards_[i].box.max.z > z - 1.0f) near.push_back(&hazards_[i]);

            std::fill(seen_.begin(), seen_.end(), 0);
            std::vector<State> next;
            for (const State& s : states) {
                for (int32_t dl = -1; dl <= 1; ++dl) {
                    const int32_t lane = s.lane + dl;
                    if (lane < 0 || lane > 2) continue;
                    for (int jump = 0; jump < 2; ++jump) {
                        if (jump && s.air >= 0) continue;
                        State n = s;
                        n.lane = lane;
                        if (jump) n.air = 0;
                        if (advance(n, z, v, k, near)) insert(next, n);
                    }
                }
            }
            if (next.empty()) {
                std::string names;
                for (size_t i = std::getenv("WOBBLE_ROAD_DEBUG") ? 0 : first; i < hazards_.size() && hazards_[i].box.min.z < z + 25.0f; ++i)
                    if (hazards_[i].box.max.z > z - (std::getenv("WOBBLE_ROAD_DEBUG") ? 40.0f : 15.0f)) {
                        const Box& b = hazards_[i].box;
                        if (std::getenv("WOBBLE_ROAD_DEBUG")) {
                            std::ostringstream d;
                            d << "[y " << b.min.y << ".." << b.max.y << " z " << b.min.z - z << ".." << b.max.z - z << " states " << states.size();
                            for (const State& st : states) d << " " << st.lane << "/" << st.air;
                            d << "]";
                            names += d.str();
                        }
                        names += hazards_[i].name + " (" + std::to_string((b.min.x + b.max.x) * 0.5f).substr(0, 4) + ", " +
                                 std::to_string((b.min.z + b.max.z) * 0.5f - z).substr(0, 5) + ") ";
                    }
                out.push_back({t, z, names});
                next = freshStates();
            }
            states = std::move(next);
            z = zEnd;
            t += kStep * kChoiceSteps;
        }
        return out;
    }

private:
    struct State {
        int32_t lane = 1;
        float x = 0.0f;
        int32_t air = -1;  // steps into a jump, or -1 on the ground
    };

    static std::vector<State> freshStates() {
        std::vector<State> s;
        for (int32_t l = 0; l < 3; ++l) s.push_back({l, kLaneX[l], -1});
        return s;
    }

    bool advance(State& s, float z, float v, float k, const std::vector<const Hazard*>& near) const {
        const float slackZ = kMargin + v * kTimingSlack;
        for (int32_t i = 0; i < kChoiceSteps; ++i) {
            s.x += (kLaneX[s.lane] - s.x) * k;
            z += v * kStep;
            float y = 0.0f;
            if (s.air >= 0) {
                ++s.air;
                y = jumpHeight(s.air);
                if (y <= 0.0f) {
                    y = 0.0f;
                    s.air = -1;
                }
            }
            for (const Hazard* h : near) {
                const Box& b = h->box;
                if (s.x + kHalfJelly > b.min.x - kMargin && s.x - kHalfJelly < b.max.x + kMargin &&
                    z + kHalfJelly > b.min.z - slackZ && z - kHalfJelly < b.max.z + slackZ && y + 1.0f > b.min.y &&
                    y < b.max.y + kMargin)
                    return false;
            }
        }
        return true;
    }

    void insert(std::vector<State>& into, const State& s) {
        const int32_t xs = std::clamp(static_cast<int32_t>(std::lround((s.x + 1.5f) / 0.05f)), 0, kXSlots - 1);
        const int32_t air = std::clamp(s.air + 1, 0, kAirSlots - 1);
        const size_t key = (static_cast<size_t>(s.lane) * kXSlots + static_cast<size_t>(xs)) * kAirSlots + static_cast<size_t>(air);
        if (seen_[key]) return;
        seen_[key] = 1;
        into.push_back(s);
    }

    std::vector<Hazard> hazards_;
    float maxDepth_ = 0.0f;
    std::vector<uint8_t> seen_ = std::vector<uint8_t>(3 * kXSlots * kAirSlots, 0);
};

// Where a hazard that runs down the road at speedZ from z0 (sent at time
// t0) meets the jelly.
float meetingTime(float z0, float t0, float speedZ) {
    float lo = t0, hi = t0 + 120.0f;
    if (jellyZAt(lo) >= z0) return lo;
    for (int i = 0; i < 60; ++i) {
        const float mid = 0.5f * (lo + hi);
        if (jellyZAt(mid) < z0 + speedZ * (mid - t0))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

std::vector<Hazard> withFootprints(const std::vector<Placed>& placed, const std::map<std::string, Footprint>& footprints,
                                   std::set<std::string>& unknown) {
    std::vector<Hazard> out;
    for (const Placed& p : placed) {
        const std::string name = p.by.empty() ? p.name : p.name + " by " + p.by;
        const auto it = footprints.find(p.name);
        if (it == footprints.end()) {
            // A decorative side prop has nothing harmful to measure.
            if (!p.sideProp) unknown.insert(p.name);
            continue;
        }
        const Footprint& fp = it->second;
        glm::vec3 at = p.position;
        if (fp.positioned) {
            // Its own rule has put it beside the road on the side it drew;
            // a piece gone before it started counts on both.
            at = glm::vec3(0.0f, 0.0f, at.z);
            for (int32_t s = 0; s < 2; ++s)
                if (p.side < 0 || p.side == s)
                    for (const Box& b : fp.bySide[static_cast<size_t>(s)]) out.push_back({{b.min + at, b.max + at}, name});
            continue;
        }
        if (fp.centred) at.x = 0.0f;
        if (fp.laidAcross) at = glm::vec3(0.0f, 0.0f, at.z);
        // A mover is met where it and the jelly come together. Standing
        // still there it would be met for longer than it really is (the two
        // close in faster than the jelly runs), so this errs on the safe side.
        if (fp.speedZ != 0.0f) at.z += fp.speedZ * (meetingTime(at.z, p.time, fp.speedZ) - p.time);
        const float stretch = fp.stretched ? Scaler::lengthForSpeed(forwardSpeedAt(p.time), 1.0f) : 1.0f;
        for (Box b : fp.boxes) {
            b.min.z *= stretch;
            b.max.z *= stretch;
            if (fp.spinsAboutY) {
                // Spinning about its centre, it sweeps the disc its furthest
                // corner draws; laid down as thin slices along the road.
                float r = 0.0f;
                for (float x : {b.min.x, b.max.x})
                    for (float z : {b.min.z, b.max.z}) r = std::max(r, std::hypot(x, z));
                constexpr float kSlice = 0.25f;
                for (float z1 = -r; z1 < r; z1 += kSlice) {
                    const float z2 = std::min(r, z1 + kSlice);
                    const float nearest = (z1 < 0.0f && z2 > 0.0f) ? 0.0f : std::min(std::fabs(z1), std::fabs(z2));
                    const float halfX = std::sqrt(std::max(0.0f, r * r - nearest * nearest));
                    out.push_back({{glm::vec3(-halfX, b.min.y, z1) + at, glm::vec3(halfX, b.max.y, z2) + at}, name});
                }
                continue;
            }
            out.push_back({{b.min + at, b.max + at}, name});
        }
    }
    return out;
}

struct RoadCheck : ::testing::Test {
    static std::map<std::string, Footprint>& footprints() {
        static std::map<std::string, Footprint> fp = measureFootprints();
        return fp;
    }
    static std::set<std::string> templateNames() {
        Engine engine;
        engine.log().setEchoToStderr(false);
        loadGameData(engine, kData);
        const auto names = engine.templates().names();
        return {names.begin(), names.end()};
    }
};

TEST_F(RoadCheck, TheSearchFindsAClosedRoadAndPassesAnOpenOne) {
    // Hand-made stretches at the start speed, 30 units on.
    const auto& fp = footprints();
    ASSERT_TRUE(fp.count("Grill Blue") && fp.count("Low Grill") && fp.count("Cutter") && fp.count("Lollipop"));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, glm::vec3>> placed;
        bool passable;
        float at = kGoAt;
        int32_t side = -1;  // the side every self-positioning piece drew
    };
    const std::vector<Case> cases = {
        {"three tall grills across", {{"Grill Blue", {-1.5f, 0, 30}}, {"Grill Blue", {0, 0, 30}}, {"Grill Blue", {1.5f, 0, 30}}}, false},
        {"a free lane", {{"Grill Blue", {-1.5f, 0, 30}}, {"Grill Blue", {0, 0, 30}}}, true},
        {"three low grills across", {{"Low Grill", {-1.5f, 0, 30}}, {"Low Grill", {0, 0, 30}}, {"Low Grill", {1.5f, 0, 30}}}, true},
        {"the free lane swaps sides too soon",
         {{"Grill Blue", {0, 0, 30}}, {"Grill Blue", {1.5f, 0, 30}}, {"Grill Blue", {-1.5f, 0, 31.5f}}, {"Grill Blue", {0, 0, 31.5f}}},
         false},
        {"the free lane swaps sides with room", {{"Grill Blue", {0, 0, 30}}, {"Grill Blue", {1.5f, 0, 30}}, {"Grill Blue", {-1.5f, 0, 40}}, {"Grill Blue", {0, 0, 40}}}, true},
        {"three low rows within 20 units at top speed leave no time to land and jump again",
         {{"Cutter", {-1.5f, 0, 30}}, {"Low Grill", {0, 0, 30}}, {"Low Grill", {1.5f, 0, 30}},
          {"Low Grill", {-1.5f, 0, 39.85f}}, {"Low Grill", {0, 0, 39.85f}}, {"Low Grill", {1.5f, 0, 39.85f}},
          {"Cutter", {-1.5f, 0, 50}}, {"Cutter", {0, 0, 50}}, {"Low Grill", {1.5f, 0, 50}}},
         false, 300.0f},
        {"a lone roller is jumped", {{"Roller", {1.25f, 0, 40}}}, true, 60.0f},
        // A roadside lollipop puts itself beside the road, reaching into the
        // outer lane on the side it drew.
        {"two grills and a roadside lollipop that drew the right",
         {{"Grill Blue", {-1.5f, 0, 30}}, {"Grill Blue", {0, 0, 30}}, {"Lollipop", {3.0f, 1.7f, 30}}}, false, kGoAt, 0},
        {"two grills and a roadside lollipop that drew the left",
         {{"Grill Blue", {-1.5f, 0, 30}}, {"Grill Blue", {0, 0, 30}}, {"Lollipop", {3.0f, 1.7f, 30}}}, true, kGoAt, 1},
        {"two low rows 20 units apart at top speed", {{"Cutter", {-1.5f, 0, 30}}, {"Low Grill", {0, 0, 30}}, {"Low Grill", {1.5f, 0, 30}},
          {"Cutter", {-1.5f, 0, 50}}, {"Cutter", {0, 0, 50}}, {"Low Grill", {1.5f, 0, 50}}}, true, 300.0f},
    };
    for (const Case& c : cases) {
        std::vector<Placed> placed;
        for (const auto& [n, p] : c.placed) placed.push_back({n, p, c.at, "hand", false, c.side});
        std::set<std::string> unknown;
        RoadSearch search(withFootprints(placed, fp, unknown));
        const auto blocked = search.run(c.at + 8.0f, c.at);
        EXPECT_EQ(blocked.empty(), c.passable) << c.what << (blocked.empty() ? "" : ": " + blocked[0].near);
    }
}

TEST_F(RoadCheck, GeneratedRoadIsAlwaysPassable) {
    float minutes = 24.0f;
    if (const char* env = std::getenv("WOBBLE_ROAD_MINUTES")) minutes = std::max(1.0f, std::strtof(env, nullptr));
    // Ten-minute runs cover every phase: the obstacle mix at 100 and 200 s,
    // the top speed from about 165 s, the narrower batches at 180 and 300 s.
    const float runSeconds = std::min(600.0f, minutes * 60.0f);
    const int runs = std::max(1, static_cast<int>(std::ceil(minutes * 60.0f / runSeconds)));
    const auto names = templateNames();
    const auto& fp = footprints();

    std::set<std::string> unknown;
    std::map<std::string, int> byGenerator;
    std::vector<std::string> failures;
    for (int run = 0; run < runs; ++run) {
        const uint64_t seed = 1000 + static_cast<uint64_t>(run);
        const auto placed = generateRoad(seed, runSeconds, names);
        for (const Placed& p : placed) ++byGenerator[p.by];
        RoadSearch search(withFootprints(placed, fp, unknown));
        for (const Blockage& b : search.run(runSeconds)) {
            std::ostringstream s;
            s << "seed " << seed << " at " << b.time << " s, z " << b.z << ": " << b.near;
            failures.push_back(s.str());
        }
    }
    EXPECT_TRUE(unknown.empty()) << "placed templates with no harmful collider: " << *unknown.begin();
    // All three generators took part.
    EXPECT_GT(byGenerator["Generator"], 0);
    EXPECT_GT(byGenerator["TwoLanesGenerator"], 0);
    EXPECT_GT(byGenerator["ObstacleGenerator"], 0);
    for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " impassable stretches in " << runs << " runs of " << runSeconds << " s";
    for (const auto& [by, n] : byGenerator) std::cout << by << ": " << n << " placements\n";
    std::cout << "checked " << runs << " seeded runs of " << runSeconds << " s: " << failures.size() << " impassable\n";
}

}  // namespace
}  // namespace wobble
