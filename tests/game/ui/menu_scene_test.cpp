/*
 * Loads the shipped scenes into a real engine with preferences held in memory and plays them by
 * pressing buttons at their place on the screen. A test sets up preferences or services first,
 * loads a scene, taps, lets frames pass, and then reads the outcome from the objects shown, the
 * stored preferences, the active scene or the recorded events. Preferences and services have to be
 * in place before the load, because the scene reads them as it starts. Waiting is counted in
 * frames of 1/60 s, so the delays in the menus decide how long the loops run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/ads_settings.h"
#include "engine/core/engine.h"
#include "engine/core/simulated_ads.h"
#include "engine/physics/physics.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/core/json_reader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/shop.h"
#include "game/game_data.h"
#include "game/run/game_manager.h"
#include "game/ui/store_notice.h"

namespace wobble {
namespace {

// The real menu, run and sample scenes as the program loads them, played
// through their buttons with presses on the screen.
class MenuScenes : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setPrefs(prefs);
        engine.random().setSeed(7);
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        engine.services().provide<PhysicsWorld>(physics.get());
        const auto errors = loadGameData(engine, WOBBLE_DATA_DIR);
        ASSERT_TRUE(errors.empty()) << errors.front();
        // The listener writes into the fixture, so events sent while scenes load are recorded too,
        // not just those from taps.
        engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
    }
    void TearDown() override {
        // The scene goes first, while its components can still reach the physics and ad services.
        // The ads are withdrawn before they are freed, so the engine is not left with pointers to
        // a deleted object.
        engine.scene().clear();
        if (ads) SimulatedAds::withdrawFrom(engine);
        ads.reset();
        physics.reset();
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }

    void load(const std::string& name) {
        std::vector<std::string> errors;
        // A failed ASSERT in a helper returns from the helper alone and the test carries on, so
        // later failures may just follow from this one. The frame after the load lets the new
        // objects start.
        ASSERT_TRUE(engine.sceneManager().loadSceneNow(name, &errors)) << (errors.empty() ? "" : errors.front());
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
    // Gives the first object of that name, or null. Objects waiting to be destroyed are passed
    // over, since they may still be listed beside a new object of the same name. The pointer does
    // not outlive the object's scene unless the object is carried over.
    SceneObject* named(const std::string& name) {
        for (const auto& o : engine.scene().objects())
            if (o->name() == name && !o->destroyRequested()) return o.get();
        return nullptr;
    }
    bool shown(const std::string& name) {
        // An object that is active itself but sits under a hidden panel counts as not shown, and
        // so does a missing one.
        SceneObject* o = named(name);
        return o && o->activeInHierarchy();
    }
    // A press and a release in the middle of the button, as a finger does.
    void tap(const std::string& name) {
        SceneObject* o = named(name);
        ASSERT_TRUE(o && o->activeInHierarchy()) << name << " is not on screen";
        const glm::vec4 r = o->getComponent<Button>()->screenRect();
        // The rectangle holds x, y, width and height: (100, 40, 200, 60) gives the point (200,
        // 70). Whatever lies on top at that point gets the press, which is how a covering panel
        // can block a button.
        const glm::vec2 at(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
        engine.inputFeed().mouseMove(at);
        // Press and release get a frame each, so the button sees itself held before it is let go.
        // A tap therefore moves the game on by two frames, which counts towards delays measured
        // after it.
        engine.inputFeed().mouseButton(0, true);
        frames(1);
        engine.inputFeed().mouseButton(0, false);
        frames(1);
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& l : engine.log().captured())
            if (l.level == LogLevel::Warning) out.push_back(l.text);
        return out;
    }
    const std::string& scene() { return engine.sceneManager().activeSceneName(); }

    // Both simulated ad services with the shipped settings.
    void startAds() {
        // Call this before loading a scene that should find the ad services. The parsed settings
        // are moved into the services, while the raw document is also published under "ads" for
        // readers of the engine's settings.
        nlohmann::json doc;
        std::string error;
        const std::string file = std::string(WOBBLE_DATA_DIR) + "/ads.json";
        ASSERT_TRUE(readJsonFile(file, doc, error)) << error;
        AdsSettings settings;
        ASSERT_TRUE(AdsSettings::parse(doc, file, settings, error)) << error;
        engine.settings().set("ads", doc);
        ads = std::make_unique<SimulatedAds>(engine, std::move(settings));
        ads->provideTo(engine);
    }

    // Members are destroyed in reverse order, so the engine goes before the preferences it was
    // given, and physics and ads go before the engine they were built on.
    MemoryPrefs prefs;
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<SimulatedAds> ads;
    std::vector<std::pair<std::string, nlohmann::json>> events;
};

TEST_F(MenuScenes, EveryMenuButtonReachesAnOperation) {
    load("Main Menu");
    int bound = 0;
    for (const auto& o : engine.scene().objects())
        for (const Button* b : o->getComponents<Button>()) {
            std::vector<ButtonCall> calls;
            // A button can carry one call in its own fields and more in its list, so both are
            // gathered into one list and checked alike. A call without a direct target is looked
            // up by tag below.
            if (b->target || !b->operation.empty()) calls.push_back({b->target, b->component, b->operation, b->targetTag});
            calls.insert(calls.end(), b->calls.begin(), b->calls.end());
            for (const ButtonCall& c : calls) {
                SCOPED_TRACE(b->object().name() + ": " + c.component + "." + c.operation);
                SceneObject* target = c.target ? c.target.get() : engine.scene().findWithTag(c.targetTag);
                ASSERT_NE(target, nullptr);
                ++bound;
                // Without a component name these two act on the target object itself, so there is
                // no component operation to look up.
                if (c.component.empty() && (c.operation == "activate" || c.operation == "deactivate")) continue;
                bool answered = false;
                for (const auto& comp : target->components()) {
                    // A named component must be the one that answers; with no name, one answering
                    // component of any type is enough.
                    if (!c.component.empty() && comp->typeName() != c.component) continue;
                    const ComponentType* type = ComponentRegistry::global().findByName(comp->typeName());
                    answered = answered || (type && type->findOperation(c.operation));
                }
                EXPECT_TRUE(answered);
            }
        }
    // Without a lower bound the loops would also pass on a menu whose buttons had lost their
    // calls.
    EXPECT_GT(bound, 25);
    // Only the clock service has something to say: tests have no network.
    for (const auto& w : warnings()) EXPECT_EQ(w, "==> no web client: the time was not fetched");
}

TEST_F(MenuScenes, FirstStartAsksConsentThenPlaysARunBehindTheBar) {
    load("Main Menu");
    EXPECT_TRUE(shown("Consent Panel"));
    EXPECT_EQ(engine.scene().findAllWithTag("PPM").size(), 1u);
    tap("Accept Button");
    EXPECT_FALSE(shown("Consent Panel"));
    EXPECT_EQ(prefs.getInt("FirstTimePP"), 1);

    tap("Play Button");
    EXPECT_TRUE(shown("Loading Panel"));
    EXPECT_FALSE(shown("Play Button"));
    // The loading bar runs for four seconds before the load starts, and five more frames cover the
    // load itself. The loop stops on the first frame in the new scene, or gives up after 245.
    for (int i = 0; i < 60 * 4 + 5 && scene() == "Main Menu"; ++i) frames(1);
    EXPECT_EQ(scene(), "Jelly GamePlay");
    // The totals object came along, its bar hidden over the run's own
    // counters; the menu's own objects did not.
    EXPECT_EQ(engine.scene().findAllWithTag("PPM").size(), 1u);
    EXPECT_FALSE(shown("Totals Canvas"));
    EXPECT_EQ(named("Play Button"), nullptr);

    // The menu scene is entered with a totals object already carried over, so the count below
    // would be 2 if a second one were kept.
    load("Main Menu");
    EXPECT_FALSE(shown("Consent Panel")) << "accepted once is accepted for good";
    EXPECT_EQ(engine.scene().findAllWithTag("PPM").size(), 1u);
    EXPECT_TRUE(shown("Totals Canvas"));
}

TEST_F(MenuScenes, TheMenuShowsABannerInItsSlotAndPutsItAwayForTheRun) {
    startAds();
    // With the consent already stored its panel stays closed and cannot take the press meant for
    // the play button.
    prefs.setInt("FirstTimePP", 1);
    load("Main Menu");
    frames(60 * 2);
    EXPECT_TRUE(ads->banners().empty()) << "the services are still loading as the menu appears";
    frames(60);
    // By then service A's interstitial has loaded, so service A serves the
    // banner, at the bottom of the screen where the slot leaves room.
    auto banners = ads->banners();
    // This has to be an ASSERT, since the lines below index the first banner.
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].service, "A");
    EXPECT_EQ(banners[0].anchorY, 0.0f);
    EXPECT_EQ(named("Banner Slot")->getComponent<UIElement>()->anchor, glm::vec2(0.5f, 0.0f));

    tap("Play Button");
    frames(1);
    EXPECT_TRUE(ads->banners().empty()) << "no banner over the loading panel";
    for (int i = 0; i < 60 * 4 + 5 && scene() == "Main Menu"; ++i) frames(1);
    ASSERT_EQ(scene(), "Jelly GamePlay");
    EXPECT_TRUE(ads->banners().empty());
}

TEST_F(MenuScenes, AStoreMovedAsideIsToldOnceOverTheConsent) {
    load("Main Menu");
    EXPECT_FALSE(shown("Store Notice Panel")) << "nothing to tell";
    // The service holds a pointer to this local, so it is removed at the end of the test before
    // the local goes away. The fields are the store's path, the path it was moved to and the
    // reason.
    PrefsRecovery recovery{"/home/p/prefs.sqlite3", "/home/p/prefs.sqlite3.corrupt-20261224T023000Z",
                           "file is not a database"};
    engine.services().provide<PrefsRecovery>(&recovery);
    load("Main Menu");
    ASSERT_TRUE(shown("Store Notice Panel"));
    const std::string text = named("Store Notice Message")->getComponent<Text>()->text;
    EXPECT_NE(text.find("could not be read (file is not a database)"), std::string::npos) << text;
    // The path is split after a slash, so the line break is part of the text searched for.
    EXPECT_NE(text.find("/home/p/\nprefs.sqlite3.corrupt-20261224T023000Z"), std::string::npos) << text;
    // It covers the consent, which a fresh store asks for again.
    EXPECT_TRUE(shown("Consent Panel"));
    // The button is active but lies under the notice. The stored value staying 0 shows that the
    // press did not go through; the same tap works once the notice is closed.
    tap("Accept Button");
    EXPECT_EQ(prefs.getInt("FirstTimePP"), 0) << "the notice takes the press";
    tap("Store Notice OK Button");
    EXPECT_FALSE(shown("Store Notice Panel"));
    EXPECT_TRUE(recovery.told);
    tap("Accept Button");
    EXPECT_EQ(prefs.getInt("FirstTimePP"), 1);
    // The same record is still provided, so its told flag is what keeps the notice closed here.
    load("Main Menu");
    EXPECT_FALSE(shown("Store Notice Panel")) << "told once per launch";
    engine.services().remove<PrefsRecovery>();
}

TEST(StoreNotice, APathIsBrokenIntoLinesThatFitTheCard) {
    // The middle path has a name of 90 letters, too long for a line and without a slash to break
    // at, so it has to be cut inside the name. The last path needs no break.
    const std::string paths[] = {"/home/player/.local/share/wobble-lanes/prefs.sqlite3.corrupt-20261224T023000Z",
                                 "/" + std::string(90, 'x') + "/a", "short/path"};
    for (const std::string& path : paths) {
        const std::string lines = StoreNotice::pathLines(path);
        std::string joined;
        size_t start = 0;
        while (start <= lines.size()) {
            // find gives npos on the last line, and min turns that into the end of the text. start
            // then becomes size + 1 and the loop ends, so a last line without a line break is
            // still measured.
            const size_t end = std::min(lines.find('\n', start), lines.size());
            EXPECT_LE(end - start, StoreNotice::kPathLineChars) << lines;
            joined += lines.substr(start, end - start);
            start = end + 1;
        }
        EXPECT_EQ(joined, path) << "nothing lost or added";
    }
    // The 52 characters split after a slash into two lines of 26, not in the middle of a name.
    EXPECT_EQ(StoreNotice::pathLines("/home/player/.local/share/wobble-lanes/prefs.sqlite3"),
              "/home/player/.local/share/\nwobble-lanes/prefs.sqlite3");
}

TEST_F(MenuScenes, GameOverLeadsToTheMenuOrStraightIntoItsShop) {
    prefs.setInt("FirstTimePP", 1);
    for (const char* button : {"Menu Button", "Shop Button"}) {
        SCOPED_TRACE(button);
        load("Jelly GamePlay");
        // The game over is called directly instead of being played out, and the next frame lets
        // its screen appear before the tap.
        engine.services().get<GameManager>()->RealGameOver();
        frames(1);
        tap(button);
        for (int i = 0; i < 10 && scene() != "Main Menu"; ++i) frames(1);
        ASSERT_EQ(scene(), "Main Menu");
        frames(2);
        const bool shop = std::string(button) == "Shop Button";
        EXPECT_EQ(shown("Shop Panel"), shop);
        EXPECT_EQ(shown("Boosts Panel"), shop);
        // The marker that asks the menu to open its shop must be gone on both ways, or a later
        // visit to the menu would open the shop unasked.
        EXPECT_EQ(engine.scene().findWithTag("ShopOpener"), nullptr);
    }
}

TEST_F(MenuScenes, TheShopSpendsCoinsAndThePacksCreditThroughTheTotalsObject) {
    prefs.setInt("FirstTimePP", 1);
    prefs.setInt("Coins", 700);
    load("Main Menu");
    tap("Shop Button");
    // The shop opens a tenth of a second after the press, about six frames, so ten are enough.
    frames(10);
    ASSERT_TRUE(shown("Boosts Panel"));
    EXPECT_EQ(named("Booster Price")->getComponent<Text>()->text, "500");
    tap("Booster Buy Button");
    EXPECT_EQ(prefs.getFloat("BoosterUpgrades"), 2.0f);
    EXPECT_EQ(prefs.getInt("Coins"), 200);
    // After the booster 700 - 500 = 200 coins are left, too few for the magnet. The shield then
    // takes exactly those 200, which also shows that the refused magnet cost nothing.
    tap("Magnet Buy Button");
    EXPECT_TRUE(shown("Not Enough Coins"));
    tap("Not Enough OK");
    tap("Shield Buy Button");
    EXPECT_EQ(prefs.getInt("Coins"), 0);
    EXPECT_EQ(prefs.getInt("ShieldCount"), 1);

    tap("Packs Tab");
    EXPECT_TRUE(shown("Packs Panel"));
    EXPECT_FALSE(shown("Boosts Panel"));
    tap("Pack coins10K");
    tap("Pack jellies30");
    EXPECT_EQ(prefs.getInt("Coins"), 10000);
    EXPECT_EQ(prefs.getInt("Jellies"), 30);
    frames(2);
    EXPECT_EQ(named("Coins Total Text")->getComponent<Text>()->text, "10000");
    // Two upgrades and a shield were paid for; the packs only credited.
    EXPECT_EQ(sessionPurchases(engine.scene()), 2);
    // Each comparison adds 1 or 0. The two purchases are the booster and the shield; the refused
    // magnet sends no purchase event.
    int purchases = 0, credits = 0;
    for (const auto& [type, fields] : events) {
        purchases += type == "purchase";
        credits += type == "packCredited";
    }
    EXPECT_EQ(purchases, 2);
    EXPECT_EQ(credits, 2);
}

TEST_F(MenuScenes, TheSampleSceneRestartsItself) {
    load("SampleScene");
    // A fresh object may reuse the freed one's memory: compare creation order.
    const uint64_t first = named("Sample Jelly")->creationIndex();
    // The scene keeps its name across the restart, so the name alone would not prove that it was
    // loaded again; the higher creation index does.
    tap("Restart Button");
    EXPECT_EQ(scene(), "SampleScene");
    ASSERT_NE(named("Sample Jelly"), nullptr);
    EXPECT_GT(named("Sample Jelly")->creationIndex(), first);
    tap("Sample Menu Button");
    frames(5);
    EXPECT_EQ(scene(), "Main Menu");
}

// The menu's jelly is the run's jelly at rest: the same see-through look with
// its rim, gloss and contact shadow, breathing on the body's idle clip, and
// sitting on the road rather than over or in it.
TEST_F(MenuScenes, TheMenuJellyWearsTheRunsJellyLookAndBreathes) {
    load("Jelly GamePlay");
    struct Look {
        std::string mesh;
        glm::vec4 color;
        float gloss, emission, rim, shadowSize;
    };
    const MeshRenderer& r = *named("Jelly Body")->getComponent<MeshRenderer>();
    // The values are copied because loading the menu destroys the run's jelly, and r must not be
    // used after that.
    const Look run{r.mesh, r.color, r.gloss, r.emission, r.rim, r.shadowSize};
    load("Main Menu");
    SceneObject* body = named("Menu Jelly Body");
    ASSERT_NE(body, nullptr);
    const MeshRenderer* menu = body->getComponent<MeshRenderer>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->mesh, run.mesh);
    EXPECT_EQ(menu->color, run.color);
    EXPECT_LT(menu->color.w, 1.0f);
    EXPECT_EQ(menu->gloss, run.gloss);
    EXPECT_EQ(menu->emission, run.emission);
    EXPECT_EQ(menu->rim, run.rim);
    EXPECT_EQ(menu->shadowSize, run.shadowSize);
    EXPECT_TRUE(menu->lit) << "an unlit mesh gets no blob shadow";

    const Transform& t = body->transform();
    // The underside is the centre less half the height, for a mesh one unit tall: a height of 1 at
    // y 0.5 gives 0. It is worked out anew on each call, as both values change while the body
    // breathes.
    const auto base = [&] { return t.position().y - t.lossyScale().y * 0.5f; };
    EXPECT_NEAR(base(), 0.0f, 0.01f);
    const float rest = t.localScale().y;
    float low = rest, high = rest;
    // Ninety frames watch a second and a half of the idle clip. The underside must stay near the
    // road as the height changes, so the position has to follow the scale.
    for (int f = 0; f < 90; ++f) {
        frames(1);
        low = std::min(low, t.localScale().y);
        high = std::max(high, t.localScale().y);
        EXPECT_NEAR(base(), 0.0f, 0.02f) << "frame " << f;
    }
    EXPECT_GT(high - low, 0.015f) << "the body does not breathe";
}

}  // namespace
}  // namespace wobble
