/*
 * Checks what happens to the jelly when a hazard or pickup touches it, from the contact itself to
 * the death report. A rig builds the jelly with its Player and Obstacles components, wires in what
 * they reach, and records events and played clips. Tests either place colliders and step the real
 * physics, or hand a contact straight to the handlers. Results are read back from the event list,
 * the clip counts and the components' own fields. Delays are pinned by looking shortly before and
 * after the moment, such as 1.4 s and 1.6 s for a delay of 1.5 s.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/counters.h"
#include "game/hazards/hammer.h"
#include "game/player/obstacles.h"
#include "game/player/player.h"
#include "game/run/game_manager.h"
#include "game/run/run_summary.h"
#include "game/ui/sound_settings.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// Counts the clips the mixer is asked to play, by name.
class RecordingAudio : public AudioOutput {
public:
    std::map<std::string, int> plays;
    int play(const AudioClip& clip, float, bool) override {
        ++plays[clip.name];
        // Handles run 0, 1, 2 and so on, so two plays are told apart even when they use the same
        // clip.
        return next_++;
    }
    void stop(int) override {}
    void setVolume(int, float) override {}
    // With stop() doing nothing as well, a sound here has no end. Tests can count plays but cannot
    // wait for a clip to finish.
    bool isPlaying(int) const override { return true; }
    void pauseAll(bool) override {}
    // Looks the name up with find because operator[] would insert an entry and could not be used
    // in a const method. A clip that was not played counts as 0.
    int count(const std::string& name) const {
        auto it = plays.find(name);
        return it == plays.end() ? 0 : it->second;
    }

private:
    int next_ = 0;
};

// The samples are zeros but the clip is not empty. The name matters most, since RecordingAudio
// counts by it.
std::shared_ptr<AudioClip> clip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples.assign(4410, 0);
    return c;
}

// The jelly with both contact components and everything they reach: the
// counters over an in-memory store, the sound settings, a camera shake, the
// run controller, the pie overlays, the stun stars and the two grounds. The
// body has no gravity and no forward speed unless a test gives it one, so
// nothing moves unless a contact moves it. One physics step per frame.
struct ContactRig {
    // Both the frame length and the physics step, so 50 frames make one second and a delay can be
    // located to within 0.02 s.
    static constexpr float kStep = 0.02f;

    // Declaration order matters from here to physics. PhysicsWorld takes w.engine in its
    // constructor, so it must follow w; prefs and audio come before w, so they are destroyed after
    // the engine that was handed their addresses.
    MemoryPrefs prefs;
    RecordingAudio audio;
    testing::World w;
    PhysicsWorld physics{w.engine};
    // Kept in the order sent, which lets hits() tell a stun followed by a knock-out from the
    // reverse.
    std::vector<std::pair<std::string, nlohmann::json>> events;

    SceneObject* jelly = nullptr;
    RigidBody* body = nullptr;
    Player* player = nullptr;
    Obstacles* obstacles = nullptr;
    Animator* jellyAnim = nullptr;
    EffectSpawner* effect = nullptr;
    ParticleEmitter* particles = nullptr;
    ParticleEmitter* deathParticles = nullptr;
    std::vector<Animator*> overlays;
    SceneObject* stars = nullptr;
    SceneObject* groundSlipper = nullptr;
    SceneObject* groundFriction = nullptr;
    SceneObject* reviving = nullptr;
    CameraShake* shake = nullptr;
    CoinsSystem* counters = nullptr;
    GameManager* manager = nullptr;
    // One material shared by the sphere collider and Obstacles, so the friction set by a knock-out
    // can be read back here.
    std::shared_ptr<PhysicsMaterial> jellyMaterial = std::make_shared<PhysicsMaterial>();

    // With the default speed of 0 the jelly stays where it is put. A Fracture is added only when
    // breakTags is not empty, so the other tests have a jelly that cannot break.
    explicit ContactRig(float forwardSpeed = 0.0f, std::vector<std::string> breakTags = {}) {
        w.engine.setPrefs(prefs);
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.services().provide<AudioOutput>(&audio);
        w.engine.time().setPhysicsStep(kStep);
        // The listener captures this, so a rig has to stay at the address where it was built and
        // must not be copied or moved.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
        w.plainTemplates({"Splat"});

        SoundSettings* sound = w.scene().createObject("sound").addComponent<SoundSettings>();
        SceneObject& sources = w.scene().createObject("sources");
        sound->sources = {sources.addComponent<AudioSource>(), sources.addComponent<AudioSource>()};
        shake = w.scene().createObject("camera").addComponent<CameraShake>();
        counters = w.scene().createObject("counters").addComponent<CoinsSystem>();
        for (int i = 0; i < 5; ++i)
            overlays.push_back(w.scene().createObject("splat" + std::to_string(i)).addComponent<Animator>());
        stars = &w.scene().createObject("stars");
        // Off at the start, so that finding the stars active later proves a stun turned them on.
        stars->setActive(false);
        groundSlipper = &w.scene().createObject("slippery ground");
        groundFriction = &w.scene().createObject("rough ground");
        // The run starts on the slippery ground alone; a knock-out is expected to swap the two.
        groundFriction->setActive(false);

        SceneObject& fx = w.scene().createObject("fx");
        particles = fx.addComponent<ParticleEmitter>();
        deathParticles = fx.addComponent<ParticleEmitter>();
        for (ParticleEmitter* e : {particles, deathParticles}) {
            // Lets tests read bursts from the particle count: 4 is one burst, 8 is two.
            e->burstCount = 4;
            e->lifetime = 60.0f;  // bursts pile up, so they can be counted
        }

        // Created dormant and activated at the end of the constructor, so the components are
        // complete, with their fields wired, when the jelly goes live.
        jelly = &w.dormant("jelly", {0.0f, 0.5f, 0.0f});
        jelly->setTag("Player");
        body = jelly->addComponent<RigidBody>();
        body->setUseGravity(false);
        jelly->addComponent<SphereCollider>()->setMaterial(jellyMaterial);
        jellyAnim = jelly->addComponent<Animator>();
        player = jelly->addComponent<Player>();
        obstacles = jelly->addComponent<Obstacles>();
        if (!breakTags.empty()) jelly->addComponent<Fracture>()->breakTags = breakTags;
        effect = jelly->addComponent<EffectSpawner>();
        effect->effect = w.tmpl("Splat");

        player->rb = body;
        player->forwardSpeed = forwardSpeed;
        player->jelly = jellyAnim;
        player->effect = effect;
        player->particles = particles;
        player->deathParticles = deathParticles;
        player->blur = overlays[0];
        player->one = overlays[1];
        player->two = overlays[2];
        player->three = overlays[3];
        player->four = overlays[4];
        player->soundEffects = sound;
        player->coinPickUp = clip("coin");
        player->jellyPickup = clip("jelly");
        player->hammerSquash = clip("squash");
        player->slice = clip("slice");
        player->pieSplash = clip("pieSplash");

        obstacles->player = player;
        obstacles->rb = body;
        obstacles->physic = jellyMaterial;
        obstacles->groundSlipper = groundSlipper;
        obstacles->groundFriction = groundFriction;
        obstacles->stars = stars;
        obstacles->soundEffects = sound;
        obstacles->hammer = clip("blow");
        obstacles->cannonBallHit = clip("cannonBall");
        obstacles->playerAnim = jellyAnim;

        SceneObject& ui = w.scene().createObject("reviveButton");
        ui.setActive(false);
        reviving = &w.scene().createObject("reviving");
        reviving->setActive(false);
        // The run controller is wired while dormant too, and is activated after the jelly it
        // points to.
        SceneObject& run = w.dormant("run");
        manager = run.addComponent<GameManager>();
        manager->myPlayer = jelly;
        manager->rbPlayer = body;
        manager->reviveButton = &ui;
        manager->reviving = reviving;

        jelly->setActive(true);
        run.setActive(true);
        // One frame passes before the test body begins, so contacts arrive at a rig that is
        // already running.
        frames(1);
    }

    void frames(int n) { w.frames(n, kStep); }
    // The added 0.5 rounds to the nearest frame. Without it a quotient that comes out just under a
    // whole number would lose a frame: 1.4 / 0.02 should give 70, not 69.
    void seconds(float s) { frames(static_cast<int>(s / kStep + 0.5f)); }

    // A hazard or pickup touching the jelly, as the physics would report it.
    SceneObject& thing(const std::string& tag) {
        // A new object for each call, so two touches with one tag come from two different hazards.
        // It has no collider, so physics adds no contact of its own unless the test attaches one.
        SceneObject& o = w.scene().createObject(tag);
        o.setTag(tag);
        return o;
    }
    // Skips the physics and calls both trigger handlers, Player first, with the same object. Use
    // it when a test needs the contact at an exact moment.
    void touch(const std::string& tag) {
        SceneObject& o = thing(tag);
        player->onTriggerBegin(o);
        obstacles->onTriggerBegin(o);
    }
    // A solid contact goes to Obstacles alone. Only the other object and its tag are filled in;
    // the remaining fields of the Collision keep their defaults.
    void blow(const std::string& tag) {
        Collision c;
        c.other = &thing(tag);
        c.otherTag = tag;
        obstacles->onCollisionBegin(c);
    }

    int count(const std::string& type) const {
        int n = 0;
        for (const auto& [t, f] : events) n += t == type;
        return n;
    }
    // The kinds in the order they happened. A "hit" event has to carry a string "kind", or the
    // conversion fails the test.
    std::vector<std::string> hits() const {
        std::vector<std::string> out;
        for (const auto& [t, f] : events)
            if (t == "hit") out.push_back(f["kind"].get<std::string>());
        return out;
    }
    // The route named by each death event, "GameOver" or "GameOver2" in these tests. Comparing the
    // whole list also checks that exactly one death was reported.
    std::vector<std::string> deathsVia() const {
        std::vector<std::string> out;
        for (const auto& [t, f] : events)
            if (t == "death") out.push_back(f["via"].get<std::string>());
        return out;
    }
    // Counts live particles, not bursts; divide by burstCount for those.
    size_t burst(const ParticleEmitter* e) const { return e->particles().size(); }
};

// Every tag the jelly may meet, in each way it may meet it, through the real
// physics: a trigger or a solid box placed over the jelly.
TEST(ContactTable, EachTagAndContactKindHasItsOutcome) {
    enum Kind { Trigger, Solid };
    struct Row {
        const char* tag;
        Kind kind;
        const char* outcome;  // the "hit" kind, "coin", "jelly" or "" for nothing
    };
    // Several tags appear twice because the kind of contact decides as much as the tag: Handle
    // knocks out as a trigger and does nothing as a solid, while Candy stuns as a solid and does
    // nothing as a trigger.
    const Row rows[] = {
        {"Jelly", Trigger, "jelly"},      {"Coin", Trigger, "coin"},        {"Hammer", Trigger, "squash"},
        {"Roller", Trigger, "squash"},    {"Slicer", Trigger, "slice"},     {"Pie", Trigger, "splash"},
        {"Handle", Trigger, "knockOut"},  {"Couch", Trigger, "knockOut"},   {"Lollipop", Solid, "stun"},
        {"Fist", Solid, "stun"},          {"Candy", Solid, "stun"},
        // No handler on the jelly: the shield and the fracture deal with these.
        {"Cutter", Trigger, ""},          {"Swinger", Trigger, ""},         {"Grill", Trigger, ""},
        // The right tag in the wrong kind of contact.
        {"Handle", Solid, ""},            {"Couch", Solid, ""},             {"Candy", Trigger, ""},
        {"Lollipop", Trigger, ""},        {"Coin", Solid, ""},              {"Hammer", Solid, ""},
        {"Pie", Solid, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + (row.kind == Trigger ? " trigger" : " solid"));
        // A new rig for each row, since a stun or knock-out left over from one row would change
        // the outcome of the next.
        ContactRig r;
        SceneObject& o = r.thing(row.tag);
        // The same point as the jelly's start, so the shapes overlap and contact begins without
        // either of them moving.
        o.transform().setPosition({0.0f, 0.5f, 0.0f});
        o.addComponent<BoxCollider>()->setTrigger(row.kind == Trigger);
        r.frames(3);

        // Puts all outcomes in one list so that extra ones are caught too. A hazard that reported
        // its hit twice would give two entries and fail against a single expected one.
        std::vector<std::string> seen = r.hits();
        if (r.count("coin")) seen.push_back("coin");
        if (r.count("jelly")) seen.push_back("jelly");
        const std::string outcome = row.outcome;
        // Reading seen.front() in the message is fine although the list should be empty: the
        // message is built only when the check fails, and then there is an element.
        if (outcome.empty())
            EXPECT_TRUE(seen.empty()) << "first: " << seen.front();
        else
            EXPECT_EQ(seen, std::vector<std::string>{outcome});
    }
}

TEST(Pickups, CountForTheRunAndTheStoredBalanceAndLeaveInTheSameFrame) {
    ContactRig r;
    // Stored after the rig has already run a frame, so the totals expected below, 40 + 4 coins and
    // 2 + 1 jellies, must build on what the store holds at the pickup.
    r.prefs.setInt("Coins", 40);
    r.prefs.setInt("Jellies", 2);
    // A Ref tests false once its object is gone, which makes removal visible without touching a
    // freed object.
    std::vector<Ref<SceneObject>> pickups;
    for (const char* tag : {"Coin", "Coin", "Jelly", "Coin"}) {
        SceneObject& o = r.thing(tag);
        o.transform().setPosition({0.0f, 0.5f, 0.0f});
        o.addComponent<BoxCollider>()->setTrigger(true);
        pickups.emplace_back(o);
    }
    // A coin made of two colliders still touches the jelly as one coin.
    SceneObject& twin = r.thing("Coin");
    twin.transform().setPosition({0.0f, 0.5f, 0.0f});
    twin.addComponent<BoxCollider>()->setTrigger(true);
    twin.addComponent<SphereCollider>()->setTrigger(true);
    pickups.emplace_back(twin);

    // All five pickups overlap the jelly, so this single frame has to report, count and remove
    // every one of them.
    r.frames(1);
    for (const auto& p : pickups) EXPECT_FALSE(p) << "removed within the frame of the touch";
    EXPECT_EQ(r.counters->coinsGained, 4);
    EXPECT_EQ(r.counters->jelliesGain, 1);
    EXPECT_EQ(r.prefs.getInt("Coins"), 44);
    EXPECT_EQ(r.prefs.getInt("Jellies"), 3);
    EXPECT_EQ(r.count("coin"), 4) << "one event per coin, from the counters only";
    EXPECT_EQ(r.count("jelly"), 1);
    EXPECT_EQ(r.audio.count("coin"), 4);
    EXPECT_EQ(r.audio.count("jelly"), 1);
}

TEST(Squash, HammerAndRollerFlattenFreezeAndReportAfterOneAndAHalfSeconds) {
    struct Case {
        const char* tag;
        int squashSounds;
    };
    for (const Case& c : {Case{"Hammer", 1}, Case{"Roller", 0}}) {
        SCOPED_TRACE(c.tag);
        ContactRig r;
        // Placed high and off centre so the flattening shows: height must drop from 2.0 to 0.5
        // while 1.5 and 30 stay as they were.
        r.body->setPosition({1.5f, 2.0f, 30.0f});
        SceneObject& hazard = r.thing(c.tag);
        // Sent to Player alone, so everything checked below is its work and not that of Obstacles.
        r.player->onTriggerBegin(hazard);

        EXPECT_EQ(r.audio.count("squash"), c.squashSounds);
        EXPECT_TRUE(r.jellyAnim->getBool("squish"));
        EXPECT_TRUE(r.player->squishIT);
        EXPECT_EQ(r.burst(r.particles), 4u);
        EXPECT_EQ(r.burst(r.deathParticles), 4u);
        EXPECT_TRUE(r.shake->shaking());
        EXPECT_TRUE(r.effect->lastEffect());
        // The field keeps whatever did the squashing, so in the second case it refers to a roller.
        EXPECT_EQ(r.player->hammer, Ref<SceneObject>(hazard));
        EXPECT_EQ(r.body->position(), glm::vec3(1.5f, 0.5f, 30.0f));
        EXPECT_EQ(r.body->constraints(), FreezeAll);

        // 70 frames, just short of the 1.5 s delay; the next 0.2 s carries the run past it.
        r.seconds(1.4f);
        EXPECT_FALSE(r.manager->ended());
        r.seconds(0.2f);
        // A squash reports by its own route, unlike the "GameOver" of knock-outs and breaks.
        EXPECT_EQ(r.deathsVia(), std::vector<std::string>{"GameOver2"});
        EXPECT_FALSE(r.reviving->activeSelf()) << "a squash opens the offer without the reviving panel";

        // Bound to the end of the revive animation: the body may move again.
        r.obstacles->reviveHammer();
        EXPECT_EQ(r.body->constraints(), FreezeNone);
    }
}

TEST(Squash, AHammerHearsASecondLaterThatItFlattenedTheJellyAndRises) {
    ContactRig r;
    SceneObject& head = r.thing("Hammer");
    head.transform().setPosition({0.0f, 1.2f, 0.0f});
    auto* hammer = head.addComponent<HammerMovement>();
    // The handler gets the very object that carries HammerMovement, so the delayed notice has a
    // component to reach.
    r.player->onTriggerBegin(head);
    r.seconds(0.9f);
    EXPECT_FALSE(hammer->hasSquished);
    r.seconds(0.2f);
    EXPECT_TRUE(hammer->hasSquished);
    EXPECT_EQ(r.body->constraints(), FreezeAll);
    // Sampled after the hammer was told, so the rise measured half a second later is the one that
    // follows the squash.
    const float y = head.transform().position().y;
    r.seconds(0.5f);
    EXPECT_GT(head.transform().position().y, y);
}

TEST(Squash, TheGuardHoldsTheAnimationAndBurstForHalfASecond) {
    ContactRig r;
    r.touch("Hammer");
    r.seconds(0.1f);
    // Called by hand in place of the animation event. Clearing the flag is what makes the next
    // touch readable: if it turns true again, the jelly was flattened again.
    r.player->setfalsebool();  // the end of the squash animation
    EXPECT_FALSE(r.jellyAnim->getBool("squish"));

    r.seconds(0.2f);
    r.touch("Hammer");  // 0.3 s after the first
    EXPECT_FALSE(r.jellyAnim->getBool("squish")) << "not flattened again inside the guard";
    EXPECT_EQ(r.burst(r.particles), 4u);
    EXPECT_EQ(r.burst(r.deathParticles), 8u) << "the other squash steps repeat";
    EXPECT_EQ(r.audio.count("squash"), 2);

    r.seconds(0.25f);  // 0.55 s after the first
    EXPECT_FALSE(r.player->squishIT);
    // A roller after a hammer, which shows that the guard is over for squashes in general. The
    // count of 8 is the first burst plus this one, with nothing from the touch inside the guard.
    r.touch("Roller");
    EXPECT_TRUE(r.jellyAnim->getBool("squish"));
    EXPECT_EQ(r.burst(r.particles), 8u);
}

TEST(Stun, FirstBlowStunsForSevenAndAHalfSeconds) {
    for (const char* tag : {"Candy", "Lollipop", "Fist"}) {
        SCOPED_TRACE(tag);
        ContactRig r;
        // Given a forward speed so the check can tell that a blow replaces only the upward part:
        // (0, 0, 3) becomes (0, 5, 3).
        r.body->setVelocity({0.0f, 0.0f, 3.0f});
        r.blow(tag);
        EXPECT_EQ(r.body->velocity(), glm::vec3(0.0f, 5.0f, 3.0f));
        EXPECT_EQ(r.obstacles->collisions, 1);
        EXPECT_TRUE(r.stars->activeSelf());
        EXPECT_TRUE(r.shake->shaking());
        EXPECT_TRUE(r.player->enabled());
        // Candy has its own sound; the other two share the hammer clip, named "blow" in this rig.
        EXPECT_EQ(r.audio.count("cannonBall"), std::string(tag) == "Candy" ? 1 : 0);
        EXPECT_EQ(r.audio.count("blow"), std::string(tag) == "Candy" ? 0 : 1);

        // The stun lasts 7.5 s, so it must still hold at 7.4 s and be over at 7.6 s.
        r.seconds(7.4f);
        EXPECT_EQ(r.obstacles->collisions, 1);
        EXPECT_TRUE(r.stars->activeSelf());
        r.seconds(0.2f);
        EXPECT_EQ(r.obstacles->collisions, 0);
        EXPECT_FALSE(r.stars->activeSelf());
        EXPECT_TRUE(r.deathsVia().empty()) << "a stun alone is survived";
    }
}

TEST(Stun, SecondBlowWithinTheStunKnocksOutAfterItStunsAgain) {
    {
        ContactRig r;
        r.blow("Candy");
        // Still 0.1 s inside the stun, so the second blow finds the count at 1 and knocks out.
        r.seconds(7.4f);
        r.blow("Candy");
        EXPECT_FALSE(r.player->enabled());
        const glm::vec3 v = r.body->velocity();
        EXPECT_EQ(v.z, -4.0f);
        EXPECT_EQ(v.y, 5.0f);
        // The sideways speed is held only to a range, so the test passes for any value from -2.5
        // to 2.5.
        EXPECT_GE(v.x, -2.5f);
        EXPECT_LE(v.x, 2.5f);
        EXPECT_EQ(r.hits(), (std::vector<std::string>{"stun", "knockOut"}));
        // The running stun is not restarted: it still ends on its own time.
        r.seconds(0.2f);
        EXPECT_EQ(r.obstacles->collisions, 0);
    }
    {
        ContactRig r;
        r.blow("Fist");
        // Just past the stun, so the count is back at 0 and this blow is a first one again.
        // Together with the block above it pins the limit between 7.4 s and 7.6 s.
        r.seconds(7.6f);
        r.blow("Candy");
        EXPECT_TRUE(r.player->enabled());
        EXPECT_EQ(r.obstacles->collisions, 1);
        EXPECT_TRUE(r.stars->activeSelf());
        EXPECT_EQ(r.hits(), (std::vector<std::string>{"stun", "stun"}));
    }
}

TEST(KnockOut, HandleAndCouchKnockOutAtOnceAndTheOfferOpensASecondLater) {
    struct Case {
        const char* tag;
        bool stunnedBefore;
    };
    for (const Case& c : {Case{"Handle", false}, Case{"Couch", false}, Case{"Handle", true}, Case{"Couch", true}}) {
        SCOPED_TRACE(std::string(c.tag) + (c.stunnedBefore ? " while stunned" : " while calm"));
        ContactRig r;
        // A Lollipop blow plays "blow" as well, which is why the sound is compared with a count
        // taken afterwards and not with 1.
        if (c.stunnedBefore) r.blow("Lollipop");
        const int blowsBefore = r.audio.count("blow");
        // Values on y and z show that the knock-out sets only the x spin to -5 and keeps the rest.
        r.body->setAngularVelocity({0.0f, 1.0f, 2.0f});
        r.obstacles->onTriggerBegin(r.thing(c.tag));

        EXPECT_EQ(r.audio.count("blow"), blowsBefore + 1);
        EXPECT_FALSE(r.player->enabled());
        // Thrown back at 6, harder than the 4 of a second blow during a stun.
        EXPECT_EQ(r.body->velocity().z, -6.0f);
        EXPECT_EQ(r.body->velocity().y, 5.0f);
        EXPECT_EQ(r.body->angularDrag(), 0.0f);
        EXPECT_EQ(r.body->angularVelocity(), glm::vec3(-5.0f, 1.0f, 2.0f));
        EXPECT_EQ(r.jellyMaterial->dynamicFriction, 2.0f);
        EXPECT_FALSE(r.groundSlipper->activeSelf());
        EXPECT_TRUE(r.groundFriction->activeSelf());
        EXPECT_TRUE(r.shake->shaking());

        r.seconds(0.9f);
        EXPECT_FALSE(r.manager->ended());
        r.seconds(0.2f);
        EXPECT_EQ(r.deathsVia(), std::vector<std::string>{"GameOver"});
        // The opposite of a squash, which leaves this panel closed.
        EXPECT_TRUE(r.reviving->activeSelf());
    }
}

TEST(Slicer, ReportsAfterThreeSecondsAndARunningWholeJellyCarriesOn) {
    struct Case {
        float forwardSpeed;
        bool dies;
    };
    // The same slice and the same delay; only the forward speed differs. At 600 the jelly is still
    // running when the report falls due and the run goes on, at 0 the run ends.
    for (const Case& c : {Case{600.0f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE(c.forwardSpeed);
        ContactRig r(c.forwardSpeed);
        r.frames(2);
        r.touch("Slicer");
        EXPECT_EQ(r.audio.count("slice"), 1);
        // The delay is 3 s, so nothing may have ended at 2.9 s and the result is read at 3.1 s.
        r.seconds(2.9f);
        EXPECT_FALSE(r.manager->ended());
        r.seconds(0.2f);
        EXPECT_EQ(r.manager->ended(), c.dies);
        EXPECT_EQ(r.count("death"), c.dies ? 1 : 0);
        EXPECT_TRUE(r.jelly->activeSelf());
    }
}

TEST(Pie, SplashesAllFiveOverlaysAndNeverEndsTheRun) {
    ContactRig r;
    Ref<SceneObject> pie(r.thing("Pie"));
    r.player->onTriggerBegin(*pie);
    r.frames(1);
    EXPECT_FALSE(pie);
    for (Animator* a : r.overlays) EXPECT_TRUE(a->getBool("Blur"));
    EXPECT_EQ(r.audio.count("pieSplash"), 1);
    // Longer than the slowest report in these tests, the slicer's 3 s, so a delayed ending would
    // have shown by now.
    r.seconds(5.0f);
    EXPECT_FALSE(r.manager->ended());
    EXPECT_TRUE(r.player->enabled());
}

// The jelly runs into a cutter through the real physics; the fracture breaks
// it, and with the jelly's object inactive only the run controller can carry
// the report.
TEST(BrokenJelly, SaysWhatBrokeItAndEndsTheRunThroughTheDisabledObstaclesOneSecondLater) {
    ContactRig r(600.0f, {"Cutter"});
    SceneObject& cutter = r.thing("Cutter");
    // Three units ahead on z, the direction of travel, so the jelly has to run into it.
    cutter.transform().setPosition({0.0f, 0.5f, 3.0f});
    cutter.addComponent<BoxCollider>()->setTrigger(true);

    // Negative means not broken yet. The loop stops at the first frame that leaves the jelly
    // inactive, or gives up after 100 frames, which is 2 s.
    float brokenAt = -1.0f;
    for (int i = 0; i < 100 && brokenAt < 0.0f; ++i) {
        r.frames(1);
        if (!r.jelly->activeSelf()) brokenAt = r.w.engine.time().time();
    }
    ASSERT_GE(brokenAt, 0.0f) << "the jelly never reached the cutter";
    // The break says what did it, once, as it happens.
    EXPECT_EQ(r.hits(), std::vector<std::string>{"break"});
    for (const auto& [type, fields] : r.events) {
        if (type == "hit") {
            EXPECT_EQ(fields["tag"], "Cutter");
        }
    }
    // Counted from the frame of the break: no end at 0.9 s, and exactly one death by 1.1 s.
    r.seconds(0.9f);
    EXPECT_FALSE(r.manager->ended());
    r.seconds(0.2f);
    EXPECT_EQ(r.deathsVia(), std::vector<std::string>{"GameOver"});
    EXPECT_EQ(runSummary(r.w.engine)["deaths"], 1);
}

TEST(BrokenJelly, SeveralReportsOfOneDeathGiveOneDeath) {
    // The tag is here only to give the jelly a Fracture; no grill is touched, and the break is
    // started by hand.
    ContactRig r(0.0f, {"Grill"});
    r.touch("Handle");  // reports after 1 s
    r.seconds(1.2f);
    ASSERT_EQ(r.count("death"), 1);
    r.jelly->getComponent<Fracture>()->fracture();  // reports again 1 s later
    // Covers the second report's 1 s delay, so it has arrived and been ignored, not merely failed
    // to come yet.
    r.seconds(1.5f);
    EXPECT_EQ(r.count("death"), 1);
    EXPECT_EQ(runSummary(r.w.engine)["deaths"], 1);
}

// Breaking ends the jelly's sequences and delayed calls mid-way; once the
// jelly is put back together it must be neither stunned nor guarded.
TEST(BrokenJelly, ComesBackCalmAfterBreakingMidStunOrMidSquash) {
    ContactRig r(0.0f, {"Grill"});
    Fracture* fracture = r.jelly->getComponent<Fracture>();
    r.blow("Candy");
    // Leaves both timers open: the stun would run 7.5 s and the squash guard 0.5 s, and the break
    // comes after 0.2 s.
    r.touch("Roller");
    r.seconds(0.2f);
    fracture->fracture();
    EXPECT_FALSE(r.stars->activeSelf());
    r.seconds(1.0f);
    fracture->reset();
    // The roller froze the body, and here the test lifts that itself in place of the revive
    // animation.
    r.body->setConstraints(FreezeNone);
    r.frames(1);

    // Only 1.2 s after the blow, well before the stun could have run out, so the count was cleared
    // by the break or the reset.
    EXPECT_EQ(r.obstacles->collisions, 0);
    EXPECT_FALSE(r.player->squishIT);
    // Clears the flag set by the roller, so the last check sees only what the new hammer does.
    r.player->setfalsebool();
    r.blow("Candy");
    EXPECT_TRUE(r.player->enabled()) << "a fresh stun, not a knock-out";
    EXPECT_EQ(r.obstacles->collisions, 1);
    r.touch("Hammer");
    EXPECT_TRUE(r.jellyAnim->getBool("squish"));
}

}  // namespace
}  // namespace wobble
