/*
 * Tests the small overlays of the menu and the run: the consent panel, the tip label, the blur and
 * curve triggers, the draining health bar and the revive countdown. They live in a world that the
 * tests step by hand, by frames or by seconds, so expected values can be worked out from the step
 * length. The fixture types add components to a dormant object and set their fields before it is
 * activated, so code that runs on enabling finds its references in place. Stored answers pass from
 * one world to the next through preferences that the test itself owns.
 */
#include "game/ui/overlays.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/settings.h"
#include "engine/present/animation.h"
#include "game/run/game_manager.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

using testing::StoreWorld;

// One launch of the menu scene over a store that outlives it.
struct Launch {
    // The world belongs to the launch while the preferences are only passed in, so destroying a
    // Launch ends the session and keeps the stored answer.
    testing::World w;
    SceneObject* panel = nullptr;
    PPOpener* opener = nullptr;

    explicit Launch(Prefs& prefs) {
        w.engine.setPrefs(prefs);
        panel = &w.scene().createObject("ppPanel");
        SceneObject& o = w.dormant("PP");
        opener = o.addComponent<PPOpener>();
        opener->ppPanel = panel;
        o.setActive(true);
        w.frames(1);
    }
};

TEST(PPOpener, TheConsentPanelShowsUntilAccepted) {
    MemoryPrefs prefs;
    {
        Launch first(prefs);
        EXPECT_TRUE(first.panel->activeSelf());
        first.opener->Accept();
        EXPECT_FALSE(first.panel->activeSelf());
        // No frame runs after Accept, so both the hiding and the storing have to happen inside the
        // call.
        EXPECT_EQ(prefs.getInt("FirstTimePP"), 1);
    }
    // The second round shows that a launch which finds the answer does not undo it.
    for (int i = 0; i < 2; ++i) {
        Launch later(prefs);
        EXPECT_FALSE(later.panel->activeSelf());
    }
}

TEST(PPOpener, RejectQuitsAndAsksAgainNextLaunch) {
    MemoryPrefs prefs;
    {
        Launch first(prefs);
        first.opener->Reject();
        EXPECT_TRUE(first.w.engine.quitRequested());
        // Rejecting stores nothing at all, and a missing key counts as unanswered, which is why
        // the next launch shows the panel again.
        EXPECT_FALSE(prefs.hasKey("FirstTimePP"));
    }
    Launch next(prefs);
    EXPECT_TRUE(next.panel->activeSelf());
}

TEST(PPOpener, OnlyAStoredZeroCountsAsUnanswered) {
    // The values 2 and -1 show that the rule is a comparison with zero, not a check for 1 or for a
    // positive number.
    for (int32_t stored : {0, 1, 2, -1}) {
        SCOPED_TRACE(stored);
        MemoryPrefs prefs;
        prefs.setInt("FirstTimePP", stored);
        Launch l(prefs);
        EXPECT_EQ(l.panel->activeSelf(), stored == 0);
    }
}

TEST(PPOpener, OpensTheConfiguredAddressesOnlyWhenTheyAreWebAddresses) {
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org/disclosure?lang=en", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},
        {"https://example.org/;\nrm -rf ~", false},
        {"$(touch /tmp/x)", false},
        {"example.org/privacy", false},
    };
    // Both settings get the same address, so an accepted one is recorded twice, once per button,
    // and a refused one leaves the record empty. The scheme is matched whatever its case, as the
    // HTTPS row shows, and a web address with a space or a line break in it is refused like one
    // with no scheme.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        MemoryPrefs prefs;
        Launch l(prefs);
        RecordingBrowser browser;
        l.w.engine.services().provide<Browser>(&browser);
        l.w.engine.settings().set("privacy.policyUrl", c.address);
        l.w.engine.settings().set("privacy.disclosureUrl", c.address);
        l.opener->PrivacyPolicy();
        l.opener->Disclosure();
        const std::vector<std::string> expected =
            c.opened ? std::vector<std::string>{c.address, c.address} : std::vector<std::string>{};
        EXPECT_EQ(browser.opened, expected);
        EXPECT_TRUE(l.panel->activeSelf()) << "opening an address does not answer the panel";
    }
}

TEST(PPOpener, TheTwoButtonsOpenTheirOwnAddress) {
    MemoryPrefs prefs;
    Launch l(prefs);
    RecordingBrowser browser;
    l.w.engine.services().provide<Browser>(&browser);
    l.w.engine.settings().set("privacy.policyUrl", "https://example.org/policy");
    l.w.engine.settings().set("privacy.disclosureUrl", "https://example.org/disclosure");
    // Pressed in the opposite order to the settings above. The record keeps the order of the
    // calls, so it shows which button opened which address.
    l.opener->Disclosure();
    l.opener->PrivacyPolicy();
    EXPECT_EQ(browser.opened,
              (std::vector<std::string>{"https://example.org/disclosure", "https://example.org/policy"}));
    // Without a browser service nothing happens and nothing breaks.
    l.w.engine.services().remove<Browser>();
    l.opener->PrivacyPolicy();
    EXPECT_EQ(browser.opened.size(), 2u);
}

struct Hints : StoreWorld {
    SceneObject* holder = nullptr;
    RandomHints* hints = nullptr;
    Text* tip = nullptr;

    explicit Hints(std::vector<std::string> tips) {
        tip = label("tip");
        holder = &w.dormant("Hints");
        hints = holder->addComponent<RandomHints>();
        hints->tips = std::move(tips);
        hints->tip = tip;
    }
    // Enabling is what draws a tip, so the holder is switched on, the text is copied and the
    // holder is switched off again, ready for the next call. No frame runs in between, so the
    // label must be filled in during setActive itself.
    std::string show() {
        holder->setActive(true);
        const std::string shown = tip->text;
        holder->setActive(false);
        return shown;
    }
};

TEST(RandomHints, EveryEnablingShowsOneOfTheTips) {
    Hints one({"Swipe up to jump"});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(one.show(), "Swipe up to jump");

    Hints three({"a", "b", "c"});
    std::set<std::string> seen;
    // If the three tips are equally likely, the chance that 200 draws miss a given one is
    // (2/3)^200, below 1e-35, so the random draw does not make this test flaky.
    for (int i = 0; i < 200; ++i) seen.insert(three.show());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"})) << "the last tip is drawn too, and nothing else";

    Hints none({});
    // With no tips to draw from, the label must keep its text rather than be cleared.
    none.tip->text = "unchanged";
    EXPECT_EQ(none.show(), "unchanged");
}

TEST(Blur, ClearsTheBlurBoolAndCurverPlaysTheWorldCurve) {
    StoreWorld s;
    auto controller = std::make_shared<AnimatorController>();
    controller->name = "World";
    controller->defaultState = "Idle";
    // The components reach the parameter Blur and the state WorldCurve by name, so the controller
    // built here has to use exactly those names.
    controller->parameters = {{"Blur", false}};
    controller->states = {{"Idle", "idle", 1.0f}, {"WorldCurve", "curve", 1.0f}};
    controller->clips = {{"idle", 1.0f, true, {}, {}}, {"curve", 2.0f, false, {}, {}}};

    SceneObject& o = s.w.scene().createObject("Screen");
    auto* animator = o.addComponent<Animator>();
    animator->controller = controller;
    auto* blur = o.addComponent<Blur>();
    blur->blur = animator;
    auto* curver = o.addComponent<Curver>();
    curver->curver = animator;
    s.w.frames(1);

    animator->setBool("Blur", true);
    blur->blurfalse();
    EXPECT_FALSE(animator->getBool("Blur"));
    // Clearing the bool alone must not move the animator to another state.
    EXPECT_EQ(animator->currentState(), "Idle");
    curver->startCurving();
    EXPECT_EQ(animator->currentState(), "WorldCurve");
}

struct Bar : StoreWorld {
    Image* image = nullptr;
    HealthBar* bar = nullptr;
    Bar() {
        SceneObject& o = w.dormant("HealthBar");
        image = o.addComponent<Image>();
        bar = o.addComponent<HealthBar>();
        bar->healthBar = image;
        o.setActive(true);
    }
    // Reads the scale written to the image's transform, which is what the player sees. The bar's
    // own running value, xScale, can differ from it once the fill is spent.
    float scaleX() const { return image->object().transform().localScale().x; }
};

TEST(HealthBar, DrainsByTheSquaredFrameTimeAndStopsBelowZero) {
    Bar b;
    const float dt = 1.0f / 30.0f;
    // Each frame takes off the square of its length: (1/30)^2 is 1/900, so 450 frames leave 0.5.
    // The drain therefore depends on the frame rate; at 1/60 s the same 15 s would take 900 /
    // 3600, only a quarter.
    b.w.frames(450, dt);  // 15 s
    EXPECT_NEAR(b.scaleX(), 0.5f, 1e-3f);
    EXPECT_EQ(b.image->object().transform().localScale().y, 1.0f);

    // That makes 899 frames, which leaves about 1/900 of the fill.
    b.w.frames(449, dt);
    EXPECT_GT(b.scaleX(), 0.0f);
    int framesAfter = 0;
    // Rounding decides which frame takes the sum below zero, so the loop steps until it happens.
    // The cap of 10 makes a bar that never gets there fail at the assert instead of hanging the
    // test.
    while (b.scaleX() >= 0.0f && framesAfter < 10) {
        b.w.frames(1, dt);
        ++framesAfter;
    }
    const float last = b.scaleX();
    ASSERT_LT(last, 0.0f);
    b.w.frames(60, dt);
    EXPECT_EQ(b.scaleX(), last) << "never written once below zero";
    EXPECT_LT(b.bar->xScale, last) << "the fill itself goes on draining";
}

// As the HUD holds it: the fill inside a track that carries the icon. Once
// the fill is spent the track fades out, icon and all, and stays gone when
// the run controller shows the bar again after a revive.
TEST(HealthBar, AnEmptyBarFadesItsTrackAndStaysGone) {
    StoreWorld s;
    SceneObject& holder = s.w.dormant("Health Bar");
    auto* track = holder.addComponent<Image>();
    auto* bar = holder.addComponent<HealthBar>();
    SceneObject& fill = s.w.scene().createObject("Health Fill");
    fill.transform().setParent(&holder.transform());
    auto* icon = s.w.scene().createObject("Health Icon").addComponent<Image>();
    // The icon hangs under the track, so its effective alpha follows the track's fade although
    // nothing sets the icon's own alpha.
    icon->transform().setParent(&holder.transform());
    bar->healthBar = fill.addComponent<Image>();
    bar->track = track;
    holder.setActive(true);

    const float dt = 1.0f / 30.0f;
    s.w.frames(890, dt);  // just short of empty: 890/900 of the fill spent
    ASSERT_GT(fill.transform().localScale().x, 0.0f);
    EXPECT_EQ(icon->effectiveAlpha(), 1.0f) << "a bar with something left shows in full";
    // The total is now 901 frames, just past the 900 that empty the bar, so the fade has only
    // begun and the track is caught partway.
    s.w.frames(11, dt);
    ASSERT_LT(bar->xScale, 0.0f);
    EXPECT_GT(track->alpha, 0.0f) << "fades rather than vanishing";
    EXPECT_LT(track->alpha, 1.0f);
    // Waits one whole fade length from a point where the fade is already under way, so it has to
    // be over by the end.
    s.w.seconds(HealthBar::kTrackFadeSeconds, dt);
    EXPECT_EQ(track->alpha, 0.0f);
    EXPECT_EQ(icon->effectiveAlpha(), 0.0f);

    holder.setActive(false);
    holder.setActive(true);
    s.w.frames(30, dt);
    EXPECT_EQ(icon->effectiveAlpha(), 0.0f);
}

TEST(HealthBar, AStoppedClockDoesNotDrain) {
    Bar b;
    b.w.frames(60);
    const float held = b.scaleX();
    // At a time scale of 0 the frame length that the bar squares is 0, so 600 frames take nothing
    // off.
    b.w.engine.time().setTimeScale(0.0f);
    b.w.frames(600);
    EXPECT_EQ(b.scaleX(), held);
}

// The revive offer as the run controller opens it: the countdown slider's
// object is shown and its value set to 7.
struct ReviveOffer : StoreWorld {
    GameManager* manager = nullptr;
    SceneObject* gameOverUI = nullptr;
    Slider* slider = nullptr;

    ReviveOffer() {
        gameOverUI = &w.scene().createObject("GameOverUI");
        // Hidden at the start, so that finding it active later means the run has ended.
        gameOverUI->setActive(false);
        SceneObject& sliderObject = w.dormant("CountDown");
        slider = sliderObject.addComponent<Slider>();
        slider->minValue = 0.0f;
        slider->maxValue = 7.0f;
        sliderObject.addComponent<CountDown>()->countDown = slider;
        SceneObject& run = w.dormant("GameManager");
        manager = run.addComponent<GameManager>();
        manager->gameOverUI = gameOverUI;
        // The manager and the CountDown component share this one slider. The component sits on the
        // slider's own object, so showing that object is also what starts the countdown.
        manager->countDown = slider;
        run.setActive(true);
        w.frames(1);
    }
    void open() {
        // Starts from a value other than 7, so the 7 seen afterwards can only come from opening
        // the offer.
        slider->setValue(0.5f);
        manager->GameOver2();
    }
};

TEST(CountDown, EndsTheRunAfterSevenSecondsOfGameTime) {
    ReviveOffer r;
    r.open();
    EXPECT_TRUE(r.slider->object().activeSelf());
    EXPECT_EQ(r.slider->value, 7.0f);
    // The slider loses 1 per second of game time, so 6.9 s leave 0.1. Another 0.15 s takes the
    // total to 7.05 s, just past the end.
    r.w.seconds(6.9f);
    EXPECT_NEAR(r.slider->value, 0.1f, 1e-3f);
    EXPECT_FALSE(r.gameOverUI->activeSelf());
    r.w.seconds(0.15f);
    EXPECT_TRUE(r.gameOverUI->activeSelf());
    EXPECT_EQ(r.manager->phase(), GameManager::Phase::GameOver);
    EXPECT_FALSE(r.slider->object().activeSelf());
}

TEST(CountDown, AStoppedClockHoldsTheOfferOpen) {
    ReviveOffer r;
    r.open();
    r.w.seconds(2.0f);
    // Two seconds have brought the slider to 5. The 30 stopped seconds must cost nothing, and the
    // 5.1 s after the clock restarts then use up the rest.
    r.w.engine.time().setTimeScale(0.0f);
    r.w.seconds(30.0f);
    EXPECT_NEAR(r.slider->value, 5.0f, 1e-3f);
    EXPECT_FALSE(r.gameOverUI->activeSelf());
    r.w.engine.time().setTimeScale(1.0f);
    r.w.seconds(5.1f);
    EXPECT_TRUE(r.gameOverUI->activeSelf());
}

TEST(CountDown, EveryEnablingStartsFromSeven) {
    ReviveOffer r;
    SceneObject& o = r.slider->object();
    o.setActive(true);
    r.w.seconds(3.0f);
    o.setActive(false);
    // The countdown itself had reached about 4 and the slider is now forced to 1, so neither
    // leftover value could pass for a fresh 7.
    r.slider->value = 1.0f;
    o.setActive(true);
    EXPECT_EQ(r.slider->value, 7.0f);
    // Six seconds fit inside a fresh seven but not inside the four left over from the first
    // enabling, so a countdown that carried on would have ended the run by now.
    r.w.seconds(6.0f);
    EXPECT_FALSE(r.gameOverUI->activeSelf());
}

}  // namespace
}  // namespace wobble
