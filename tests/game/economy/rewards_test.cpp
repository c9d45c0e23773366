/*
 * Tests the play-time reward, the stored time of a visit, and the date and time fetched from the
 * web. The reward tests turn on one stored number, PlayTime: the timer object adds to it, a copy
 * follows it within the frame, and the claim button opens from that copy, so the tests step tick
 * by tick to see the lag. A claim pays coins and clears PlayTime. The web tests swap in a scripted
 * client, let the manager send its request in the first frame, then set the answer by hand and run
 * one more frame.
 */
#include "game/economy/rewards.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/web_request.h"
#include "engine/present/audio.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

using testing::StoreWorld;

// The play-time reward as a menu carries it: the stored amount, the claim
// button and the accrual, each on its own object.
struct RewardWorld : StoreWorld {
    Rewards* rewards = nullptr;
    FreeWards* claim = nullptr;
    Button* button = nullptr;
    SceneObject* accrual = nullptr;
    std::vector<int32_t> claimed;

    // The amount is stored before any component exists, and the claim object is built dormant so
    // that its button and clip are set when it wakes. With accruing false the timer object is
    // switched off, and PlayTime then moves only through what the test does.
    RewardWorld(float stored, bool accruing) {
        prefs.setFloat("PlayTime", stored);
        rewards = w.scene().createObject("Rewards").addComponent<Rewards>();
        SceneObject& b = w.dormant("Claim");
        button = b.addComponent<Button>();
        claim = b.addComponent<FreeWards>();
        claim->rewardsButton = button;
        auto clip = std::make_shared<AudioClip>();
        clip->samples.assign(4410, 500);
        claim->chting = clip;
        b.setActive(true);
        accrual = &w.scene().createObject("Play Timer");
        accrual->addComponent<FreeReward>();
        accrual->setActive(accruing);
        // The listener holds this, so a RewardWorld has to stay where it was built. It keeps the
        // coins of each claim in order, a claim of 0 included.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            if (type == "rewardClaimed") claimed.push_back(fields["coins"].get<int32_t>());
        });
    }
};

TEST(TimedRewards, TheClaimOpensAtOneHundred) {
    // 99.98 is one tick of 0.02 s short of 100. Three ticks with the timer off show that the
    // amount is not rounded up to open the button.
    RewardWorld r(99.98f, false);
    r.ticks(3);
    EXPECT_FALSE(r.button->interactable);
    r.accrual->setActive(true);
    // One tick of 0.02 s: the store reaches 100 in the physics step, the copy
    // follows in that frame, and the button opens on the next tick.
    r.ticks(1);
    EXPECT_EQ(r.prefs.getFloat("PlayTime"), 100.0f);
    EXPECT_FALSE(r.button->interactable);
    // With the timer off again the store stays at exactly 100, so the opening below shows that the
    // limit itself is enough.
    r.accrual->setActive(false);
    r.ticks(1);
    EXPECT_TRUE(r.button->interactable);
}

TEST(TimedRewards, AClaimPaysTheWholeCoinsAndStartsAgain) {
    // The fraction is dropped, not carried over: 137.6 pays 137, which takes 40 coins to 177, and
    // PlayTime goes to 0 rather than 0.6.
    RewardWorld r(137.6f, false);
    r.prefs.setInt("Coins", 40);
    r.ticks(2);
    ASSERT_TRUE(r.button->interactable);
    const size_t sources = r.claim->object().getComponents<AudioSource>().size();
    // The log is emptied so that it holds just what the claim writes. One set with both keys in it
    // means one commit.
    r.prefs.commits.clear();
    r.claim->gainReward();
    EXPECT_EQ(r.prefs.commits, (std::vector<std::set<std::string>>{{"Coins", "PlayTime"}}))
        << "a payment without its reset would pay the same play time twice";
    EXPECT_EQ(r.prefs.getInt("Coins"), 177);
    EXPECT_EQ(r.prefs.getFloat("PlayTime"), 0.0f);
    // A second press in the same frame still passes (the copy is a frame
    // old) but finds nothing left to pay.
    r.claim->gainReward();
    EXPECT_EQ(r.prefs.getInt("Coins"), 177);
    EXPECT_EQ(r.claimed, (std::vector<int32_t>{137, 0}));
    EXPECT_EQ(r.claim->object().getComponents<AudioSource>().size(), sources + 2) << "each claim adds a source";
    // The button reads the copy, which the next frame refreshes after its
    // physics tick: closed from the tick after that.
    r.ticks(1);
    EXPECT_TRUE(r.button->interactable);
    r.ticks(1);
    EXPECT_FALSE(r.button->interactable);
    // This call goes straight to the method, past the closed button, so it shows that the method
    // checks the amount itself.
    r.claim->gainReward();
    EXPECT_EQ(r.claimed.size(), 2u) << "below 100 a press does nothing";
}

TEST(TimedRewards, ALostRewardsIsTakenUpAgainWithItsAmountShown) {
    RewardWorld r(120.5f, false);
    Text* count = r.label("Count");
    r.claim->count = count;
    r.ticks(20);  // the timer runs out after 0.25 s
    EXPECT_TRUE(count->text.empty()) << "the count is only written for a lost reward";
    // Another one is live (a later scene's) when the remembered one goes.
    r.w.scene().createObject("Rewards Again").addComponent<Rewards>();
    r.ticks(1);
    r.w.scene().destroy(r.rewards->object());
    r.ticks(2);
    // The label keeps the fraction, while the claim below pays whole coins: 120.5 shown, 120 paid.
    EXPECT_EQ(count->text, "120.5");
    r.claim->gainReward();
    EXPECT_EQ(r.claimed, (std::vector<int32_t>{120}));
}

TEST(TimedRewards, PlayAccruesInScaledTimeOnly) {
    RewardWorld r(0.0f, true);
    // 50 ticks of 0.02 s make 1 s. The tolerance allows for the rounding of many small float
    // additions.
    r.ticks(50);
    EXPECT_NEAR(r.prefs.getFloat("PlayTime"), 1.0f, 1e-5f);
    // Ticks still run at time scale 0, but each adds no play time, so the amount must hold at 1.
    r.w.engine.time().setTimeScale(0.0f);
    r.ticks(50);
    EXPECT_NEAR(r.prefs.getFloat("PlayTime"), 1.0f, 1e-5f);
}

TEST(TimedRewards, DeveloperKeyClearsTheRewardOnlyWhenAllowed) {
    for (bool dev : {false, true}) {
        RewardWorld r(50.0f, false);
        r.rewards->devOptions = dev;
        r.w.engine.inputFeed().keyDown("r");
        r.ticks(1);
        // The key is removed rather than set to 0, which is why the test asks hasKey and not
        // getFloat.
        EXPECT_EQ(r.prefs.hasKey("PlayTime"), !dev);
    }
}

TEST(HourlyReward, StoresTheLocalTimeOfTheVisit) {
    StoreWorld s;
    s.w.scene().createObject("Hourly").addComponent<HourlyReward>();
    s.w.frames(1);
    const std::string stored = s.prefs.getString("date_time");
    // The time of the visit cannot be known ahead, so only its shape is checked here. The exact
    // digits are checked below on a fixed time.
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})"))) << stored;
    EXPECT_EQ(s.w.logCount(stored), 1);
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give March 2024. The -1 in tm_isdst
    // leaves daylight saving to mktime, so the hour comes back as 17 whatever the local zone.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 17;
    t.tm_min = 5;
    t.tm_isdst = -1;
    EXPECT_EQ(formatLocalTime(std::mktime(&t)), "2024/03/09 17:05:00");
}

// A web client whose answers the test gives by hand.
class ScriptedWeb : public WebClient {
public:
    struct Request : WebRequest {
        Outcome state = Outcome::Pending;
        std::string body, why;
        Outcome outcome() const override { return state; }
        const std::string& text() const override { return body; }
        const std::string& error() const override { return why; }
    };
    std::vector<std::string> urls;
    // The manager is handed this same request, so a change the test makes through last is what the
    // manager finds when it next looks.
    std::shared_ptr<Request> last;
    int polls = 0;

    std::shared_ptr<WebRequest> get(const std::string& url, const WebRequestLimits&) override {
        urls.push_back(url);
        last = std::make_shared<Request>();
        return last;
    }
    void poll() override { ++polls; }
};

struct ClockService {
    testing::World w;
    ScriptedWeb web;
    TimeManager* manager = nullptr;

    // The scripted client is provided before the manager is created, so the request goes to it. By
    // the end of this one frame the request has been sent, and last is set.
    ClockService() {
        w.engine.services().provide<WebClient>(&web);
        manager = w.scene().createObject("Clock").addComponent<TimeManager>();
        w.frames(1);
    }
    // The instance pointer is static and outlives the world. Left set, it would point at a
    // destroyed manager and make the next test's manager look like a second one.
    ~ClockService() { TimeManager::sharedInstance = nullptr; }
};

TEST(TimeManager, TakesTheDateAndTimeFromTheAnswer) {
    // The text is cut at the first slash, and a further slash ends the time. Without a slash the
    // date and time keep their old values, yet _timeData still takes the whole answer, even an
    // empty one.
    const struct {
        const char* answer;
        const char* date;
        const char* time;
    } cases[] = {
        {"2024-03-09/17:05:00", "2024-03-09", "17:05:00"},
        {"2024-03-09/17:05:00/extra", "2024-03-09", "17:05:00"},
        {"no slash here", "kept", "kept"},
        {"", "kept", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ClockService s;
        s.manager->_currentDate = s.manager->_currentTime = "kept";
        ASSERT_EQ(s.web.urls, (std::vector<std::string>{TimeManager::kPlaceholderUrl}));
        s.w.frames(5);
        EXPECT_GT(s.web.polls, 0);
        EXPECT_EQ(s.manager->getCurrentDateNow(), "kept") << "nothing changes before the answer";
        s.web.last->state = WebRequest::Outcome::Ok;
        s.web.last->body = c.answer;
        s.w.frames(1);
        EXPECT_EQ(s.manager->_timeData, c.answer);
        EXPECT_EQ(s.manager->getCurrentDateNow(), c.date);
        EXPECT_EQ(s.manager->getCurrentTimeNow(), c.time);
        EXPECT_EQ(s.w.logCount("==> step 2. Got the info from internet!"), 1);
    }
}

TEST(TimeManager, AFailedFetchLeavesEverythingAndSaysSo) {
    ClockService s;
    s.manager->_timeData = "old";
    s.web.last->state = WebRequest::Outcome::Failed;
    s.web.last->why = "timed out\nwith a second line";
    s.w.frames(1);
    EXPECT_EQ(s.manager->_timeData, "old");
    EXPECT_EQ(s.w.logCount("==> step 2. Got the info from internet!"), 0);
    // The line break in the error turns into a question mark, which keeps the message on one log
    // line.
    EXPECT_EQ(s.w.logCount("==> the time request failed: timed out?with a second line"), 1);
}

TEST(TimeManager, OneInstanceSurvivesSceneLoads) {
    ClockService s;
    EXPECT_EQ(TimeManager::sharedInstance, s.manager);
    EXPECT_TRUE(s.manager->object().persistent());
    SceneObject& second = s.w.scene().createObject("Second Clock");
    second.addComponent<TimeManager>();
    s.w.frames(1);
    EXPECT_EQ(TimeManager::sharedInstance, s.manager);
    // The object of the second manager is gone after one frame, not just its component.
    EXPECT_EQ(s.w.scene().findByName("Second Clock"), nullptr);
    EXPECT_EQ(s.web.urls.size(), 1u) << "the second one never fetches";
    EXPECT_EQ(s.w.logCount("==> TimeManager script is Ready."), 1);
}

}  // namespace
}  // namespace wobble
