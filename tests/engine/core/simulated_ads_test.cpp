/*
 * Checks the ad settings loader, the queue of delayed calls and a simulated pair of ad services
 * without any real ads. The Sim fixture holds the settings, builds the services from them in
 * start(), and writes what they report into one list in the order heard. Tests then run the engine
 * for some seconds and compare that list with what should have arrived. Answers must come on later
 * frames and not inside the call that asked for them, so several tests look at the list before and
 * after time passes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ads_settings.h"
#include "engine/core/engine.h"
#include "engine/core/simulated_ads.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(MainQueue, RunsDueCallsInTimeOrderAndNeverOneTheRunItselfPosted) {
    MainQueue q;
    std::vector<std::string> ran;
    // The late call is posted first, so the order below can come only from the due times and not
    // from the order of posting.
    q.post(0.0, 0.5, [&] { ran.push_back("late"); });
    q.post(0.0, 0.0, [&] {
        ran.push_back("first");
        q.post(0.0, 0.0, [&] { ran.push_back("posted while running"); });
    });
    q.post(0.0, 0.0, [&] { ran.push_back("second"); });
    // The call posted during this run is due already, at 0.0, yet it has to wait for the next
    // runDue. Otherwise a call that posts itself again with no delay would keep one run going
    // forever.
    q.runDue(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    q.runDue(0.2);
    EXPECT_EQ(ran.back(), "posted while running");
    q.runDue(0.5);
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(q.pending(), 0u);
}

// One broken settings text and a piece of the error it must give, usually the path of the
// offending key.
struct BadSettings {
    const char* json;
    const char* key;  // what the message must name
};

class AdsSettingsRefused : public ::testing::TestWithParam<BadSettings> {};

TEST_P(AdsSettingsRefused, NamesTheFileAndTheKey) {
    const auto file = uniqueTempPath("ads");
    std::ofstream(file) << GetParam().json;
    AdsSettings s;
    // A mark that a refused load must leave alone: the caller's settings may not end up half
    // overwritten.
    s.serviceB.gameId = "untouched";
    std::string error;
    EXPECT_FALSE(AdsSettings::load(file, s, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().key), std::string::npos) << error;
    EXPECT_EQ(s.serviceB.gameId, "untouched");
    std::filesystem::remove(file);
}

// Each row breaks one rule: a wrong type, an unknown key or word, or a number out of range.
// "rewarded" is accepted on a placement but refused on a banner. In the last row the closing brace
// after the trailing comma is the 35th character, which is the column the message must give.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsSettingsRefused,
    ::testing::Values(BadSettings{R"([1, 2])", ": /: expected an object"}, BadSettings{R"({"serviceC": {}})", "/serviceC"},
                      BadSettings{R"({"serviceA": {"rewarded": {"show": "watch"}}})", "/serviceA/rewarded/show"},
                      BadSettings{R"({"serviceA": {"banner": {"fill": true}}})", "/serviceA/banner/fill"},
                      BadSettings{R"({"serviceA": {"applicationId": 7}})", "/serviceA/applicationId"},
                      BadSettings{R"({"serviceB": {"placements": {"video": {"loadSeconds": -1}}}})",
                                  "/serviceB/placements/video/loadSeconds"},
                      BadSettings{R"({"serviceB": {"initSeconds": 1e9}})", "/serviceB/initSeconds"},
                      BadSettings{R"({"serviceB": {"banner": {"rewarded": true}}})", "/serviceB/banner/rewarded"},
                      BadSettings{R"({"serviceB": {"gameId": "1234567",})", "/: malformed JSON at line 1, column 35"}),
    CaseNumber());

TEST(AdsSettings, TheShippedFileLoadsWithASevenDigitGameId) {
    AdsSettings s;
    std::string error;
    ASSERT_TRUE(AdsSettings::load(std::filesystem::path(WOBBLE_DATA_DIR) / "ads.json", s, error)) << error;
    // Counts the digits only, so the id in the data file can change without touching this test.
    EXPECT_EQ(s.serviceB.gameId.size(), 7u);
    EXPECT_TRUE(s.serviceB.placements.at("rewardedVideo").rewarded);
    EXPECT_FALSE(s.serviceA.rewardedVideoId.empty());
}

// Both services with every format filling after 1 s and ads of 2 s.
struct Sim : ::testing::Test, AdServiceBListener {
    Engine engine;
    AdsSettings settings;
    // Declared after the engine and the settings it is built from, so it is destroyed before them.
    std::unique_ptr<SimulatedAds> ads;
    std::vector<std::string> heard;  // listener callbacks and A events, in order

    Sim() {
        AdFormatSettings f;
        f.loadSeconds = 1.0;
        f.showSeconds = 2.0;
        settings.serviceA = {"app", "banner", "inter", "video", f, f, f};
        settings.serviceB.gameId = "1234567";
        settings.serviceB.initSeconds = 0.5;
        settings.serviceB.banner = f;
        settings.serviceB.placements["video"] = f;
        settings.serviceB.placements["rewardedVideo"] = f;
        settings.serviceB.placements["rewardedVideo"].rewarded = true;
    }
    // Kept apart from the constructor so that a test can change the settings first; the services
    // are built from them here.
    void start() {
        ads = std::make_unique<SimulatedAds>(engine, settings);
        ads->serviceB().addListener(*this);
        RewardedVideoA& v = ads->serviceA().rewardedVideo();
        v.loaded.attach([this] { heard.push_back("A loaded"); });
        v.failedToLoad.attach([this](const std::string& m) { heard.push_back("A failed: " + m); });
        v.opening.attach([this] { heard.push_back("A opening"); });
        v.started.attach([this] { heard.push_back("A started"); });
        v.rewarded.attach([this](const AdReward&) { heard.push_back("A rewarded"); });
        v.closed.attach([this] { heard.push_back("A closed"); });
    }
    void seconds(double s) {
        // Adding 0.5 rounds to the nearest whole frame. Without it a product a hair under a whole
        // number would be cut to one frame less.
        for (int i = 0; i < static_cast<int>(s * 60.0 + 0.5); ++i) engine.frame(kFrame);
    }
    void onAdReady(const std::string& p) override { heard.push_back("B ready " + p); }
    void onAdError(const std::string& m) override { heard.push_back("B error " + m); }
    void onAdStart(const std::string& p) override { heard.push_back("B start " + p); }
    void onAdFinish(const std::string& p, ShowResult r) override {
        heard.push_back("B finish " + p + " " + showResultName(r));
    }
    bool heardOf(const std::string& s) const { return std::find(heard.begin(), heard.end(), s) != heard.end(); }
};

TEST_F(Sim, ServiceBReadiesItsPlacementsAfterStartingAndAShowEndsOnlyAtTheFinishCallback) {
    start();
    AdServiceB& b = ads->serviceB();
    b.initialize("1234567", false);
    EXPECT_TRUE(b.isInitialized());
    // Starting takes 0.5 s and filling 1 s more, so the placements are ready at 1.5 s: not yet
    // after 1.4 s, but surely after 1.6 s.
    seconds(1.4);
    EXPECT_FALSE(b.isReady("video"));
    seconds(0.2);
    EXPECT_TRUE(b.isReady());
    EXPECT_TRUE(b.isReady("rewardedVideo"));
    EXPECT_FALSE(b.isReady("nowhere"));

    heard.clear();
    b.show("rewardedVideo");
    EXPECT_TRUE(heard.empty()) << "answered inside the call";
    // An assert and not an expect, because the next line reads through the result.
    ASSERT_TRUE(ads->shownAd());
    EXPECT_EQ(ads->shownAd()->format, "rewarded");
    EXPECT_FALSE(b.isReady("rewardedVideo"));
    // Halfway through the 2 s ad only the start may have been heard; the finish comes within the
    // next 1.1 s.
    seconds(1.0);
    EXPECT_EQ(heard, (std::vector<std::string>{"B start rewardedVideo"}));
    seconds(1.1);
    EXPECT_TRUE(heardOf("B finish rewardedVideo Finished"));
    EXPECT_FALSE(ads->shownAd());
    // The service fetches the next one by itself.
    seconds(1.1);
    EXPECT_TRUE(b.isReady("rewardedVideo"));
}

// How a placement is set to fill and to end, whether the player closes it early, and what must be
// heard. The first two act at different times: fill during loading, show once the ad is on screen.
struct OutcomeCase {
    AdFill fill;
    AdOutcome show;
    bool closeEarly;
    std::vector<std::string> expected;  // what the listener hears after the show
};

// Sim is a ::testing::Test already, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ServiceBOutcome : public Sim, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ServiceBOutcome, EndsAsTheSettingsOrThePlayerSay) {
    settings.serviceB.placements["video"].fill = GetParam().fill;
    settings.serviceB.placements["video"].failMessage = "no ads today";
    settings.serviceB.placements["video"].show = GetParam().show;
    settings.serviceB.placements["video"].showMessage = "player crashed";
    start();
    ads->serviceB().initialize("1234567", false);
    seconds(2.0);
    // The other placement fills in every case, and its ready callback would only blur the lists.
    heard.erase(std::remove_if(heard.begin(), heard.end(),
                               [](const std::string& s) { return s.find("rewardedVideo") != std::string::npos; }),
                heard.end());
    // Only Fail reports an error while loading. Never stays silent until something tries to show
    // the placement.
    EXPECT_EQ(heardOf("B error no ads today"), GetParam().fill == AdFill::Fail);
    heard.clear();
    ads->serviceB().show("video");
    if (GetParam().closeEarly) {
        // Closes the ad 0.5 s into its 2 s, which must count as skipped even though the settings
        // say Finish.
        seconds(0.5);
        ads->closeShownAd();
    }
    seconds(3.0);
    // After a show the service loads the placement again, and that ready callback is no part of
    // the outcome.
    heard.erase(std::remove(heard.begin(), heard.end(), "B ready video"), heard.end());
    EXPECT_EQ(heard, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceBOutcome,
    ::testing::Values(
        OutcomeCase{AdFill::Always, AdOutcome::Finish, false, {"B start video", "B finish video Finished"}},
        OutcomeCase{AdFill::Always, AdOutcome::Skip, false, {"B start video", "B finish video Skipped"}},
        OutcomeCase{AdFill::Always, AdOutcome::Finish, true, {"B start video", "B finish video Skipped"}},
        OutcomeCase{AdFill::Always, AdOutcome::Fail, false,
                    {"B start video", "B error player crashed", "B finish video Failed"}},
        // Nothing to show: the service says so as a failed show.
        OutcomeCase{AdFill::Never, AdOutcome::Finish, false,
                    {"B error placement 'video' is not ready", "B finish video Failed"}},
        OutcomeCase{AdFill::Fail, AdOutcome::Finish, false,
                    {"B error placement 'video' is not ready", "B finish video Failed"}}),
    CaseNumber());

TEST_F(Sim, ServiceBRefusesAGameIdThatIsNoNumber) {
    start();
    ads->serviceB().initialize("", false);
    // Twice the 1.5 s a good id needs, so a placement that still filled would be seen.
    seconds(3.0);
    EXPECT_EQ(heard, (std::vector<std::string>{"B error initialisation failed: '' is not a game id"}));
    EXPECT_FALSE(ads->serviceB().isReady());
}

TEST_F(Sim, AListenerRemovedBeforeTheAnswerHearsNothing) {
    start();
    ads->serviceB().initialize("1234567", false);
    // Removed after the call but before any frame has run, so the answers are still on their way.
    // The service itself must carry on and become ready.
    ads->serviceB().removeListener(*this);
    seconds(3.0);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(ads->serviceB().isReady());
}

TEST_F(Sim, ServiceARewardedVideoRaisesItsEventsInOrderAndPaysOnlyWhenWatchedToTheEnd) {
    start();
    AdServiceA& a = ads->serviceA();
    a.initialize("app");
    RewardedVideoA& v = a.rewardedVideo();
    v.load(AdRequest{}, "video");
    EXPECT_TRUE(heard.empty());
    seconds(1.1);
    ASSERT_TRUE(v.isLoaded());
    v.show();
    // Showing uses the loaded ad up at once; a second show needs another load, as the next part
    // does.
    EXPECT_FALSE(v.isLoaded());
    seconds(2.1);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"A loaded", "A opening", "A started", "A rewarded", "A closed"}));

    heard.clear();
    v.load(AdRequest{}, "video");
    seconds(1.1);
    v.show();
    seconds(0.5);
    // 0.5 s into the ad, so it has started but not been watched to the end: the closing event must
    // come without the reward. The short run after it lets that event arrive.
    ads->closeShownAd();
    seconds(0.1);
    EXPECT_EQ(heard, (std::vector<std::string>{"A loaded", "A opening", "A started", "A closed"}));
}

// The ids passed in, the fill setting and the message expected. The rows with an empty id use
// AdFill::Always, so the id alone can be what makes the load fail.
struct LoadFailure {
    const char* applicationId;
    const char* unit;
    AdFill fill;
    const char* message;
};

class ServiceALoadFailure : public Sim, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(ServiceALoadFailure, ArrivesAsAnEventWithTheServicesMessage) {
    settings.serviceA.rewarded.fill = GetParam().fill;
    settings.serviceA.rewarded.failMessage = "network down";
    start();
    ads->serviceA().initialize(GetParam().applicationId);
    ads->serviceA().rewardedVideo().load(AdRequest{}, GetParam().unit);
    // Neither call has answered yet, not even for an empty application id, which is reported by
    // the load's event.
    EXPECT_TRUE(heard.empty());
    seconds(1.1);
    EXPECT_EQ(heard, (std::vector<std::string>{std::string("A failed: ") + GetParam().message}));
    EXPECT_FALSE(ads->serviceA().rewardedVideo().isLoaded());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceALoadFailure,
                         ::testing::Values(LoadFailure{"app", "video", AdFill::Never, "No fill"},
                                           LoadFailure{"app", "video", AdFill::Fail, "network down"},
                                           LoadFailure{"app", "", AdFill::Always, "the ad unit id is empty"},
                                           LoadFailure{"", "video", AdFill::Always, "the application id is empty"}),
                         CaseNumber());

TEST_F(Sim, ABannerAppearsOnlyWhenShownAndLoadedAndADestroyedInterstitialSaysNothing) {
    start();
    AdServiceA& a = ads->serviceA();
    a.initialize("app");
    auto banner = a.createBannerView("banner", AdSize::banner(), AdPosition::BottomLeft);
    banner->load(AdRequest{});
    // Shown before it has loaded, so nothing is on screen until the 1 s fill is over; the wish to
    // show is remembered.
    banner->show();
    EXPECT_TRUE(ads->banners().empty());
    seconds(1.1);
    // Stops the test here if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(ads->banners().size(), 1u);
    EXPECT_EQ(ads->banners()[0].position, "bottomLeft");
    banner->hide();
    EXPECT_TRUE(ads->banners().empty());

    auto inter = a.createInterstitial("inter");
    int closed = 0;
    inter->closed.attach([&] { ++closed; });
    inter->load(AdRequest{});
    seconds(1.1);
    inter->show();
    ASSERT_TRUE(ads->shownAd());
    inter.reset();  // replaced while on screen
    // Longer than the 2 s ad, so its end falls inside this run: the screen must be free again and
    // the destroyed view's closed event must not fire.
    seconds(2.5);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(ads->shownAd());
}

}  // namespace
}  // namespace wobble
