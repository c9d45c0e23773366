#include "game/economy/rewards.h"

#include <ctime>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/web_request.h"
#include "engine/present/audio.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"

namespace wobble {

void FreeReward::describe(Fields<FreeReward>&) {}

void FreeReward::onPhysics() {
    writeStored(prefs(), keys::PlayTime, readStored(prefs(), keys::PlayTime) + time().physicsStep());
}

void Rewards::describe(Fields<Rewards>& f) {
    f.field("devOptions", &Rewards::devOptions);
    f.operation("gainReward", &Rewards::gainReward);
}

void Rewards::onStart() { log().info(kStartLine); }

void Rewards::onFrame() {
    numberOfCoins = readStored(prefs(), keys::PlayTime);
    if (devOptions && input().key("r")) eraseStored(prefs(), keys::PlayTime);
}

void Rewards::gainReward() {
    // Whole coins only; the fraction goes with the reset.
    const int32_t coins = truncateToInt32(readStored(prefs(), keys::PlayTime));
    // One commit: a kill between the payment and the reset would pay the
    // same play time again after the restart.
    prefs().writeTogether([&] {
        addStored(prefs(), keys::Coins, coins);
        writeStored(prefs(), keys::PlayTime, 0.0f);
    });
    engine().events().emit("rewardClaimed", {{"coins", coins}});
}

void FreeWards::describe(Fields<FreeWards>& f) {
    f.field("count", &FreeWards::count);
    f.field("chting", &FreeWards::chting);
    f.field("rewardsButton", &FreeWards::rewardsButton);
    f.operation("gainReward", &FreeWards::gainReward);
}

void FreeWards::onStart() {
    timer = 0.25f;
    rewards = Ref<Rewards>(scene().findComponent<Rewards>());
}

void FreeWards::onPhysics() {
    if (!rewards) {
        // The remembered one went (its scene was left) while a reward was
        // waiting: take up the live one and show what it holds.
        if (timer <= 0.0f && lastCoins_ >= kThreshold) {
            rewards = Ref<Rewards>(scene().findComponent<Rewards>());
            if (rewards && count) count->setText(decimalFloat(rewards->numberOfCoins));
        }
        return;
    }
    timer -= time().physicsStep();
    lastCoins_ = rewards->numberOfCoins;
    if (!rewardsButton) return;
    if (rewards->numberOfCoins < kThreshold && rewardsButton->interactable) rewardsButton->setInteractable(false);
    if (rewards->numberOfCoins >= kThreshold && !rewardsButton->interactable) rewardsButton->setInteractable(true);
}

void FreeWards::gainReward() {
    // The copy in numberOfCoins is refreshed once a frame, so a second press
    // in the same frame passes this test and pays what is left: nothing.
    if (!rewards || rewards->numberOfCoins < kThreshold) return;
    rewards->gainReward();
    auto* source = object().addComponent<AudioSource>();
    if (chting) source->playOneShot(chting);
}

void HourlyReward::describe(Fields<HourlyReward>&) {}

std::string formatLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return buf;
}

void HourlyReward::onStart() {
    writeStored(prefs(), keys::date_time, formatLocalTime(std::time(nullptr)));
    log().info(readStored(prefs(), keys::date_time));
}

TimeManager* TimeManager::sharedInstance = nullptr;

void TimeManager::describe(Fields<TimeManager>& f) { f.field("_url", &TimeManager::_url); }

void TimeManager::onCreate() {
    if (!sharedInstance) {
        sharedInstance = this;
    } else if (sharedInstance != this) {
        scene().destroy(object());
    }
    scene().dontDestroyOnLoad(object());
    if (_url.empty()) _url = engine().settings().getString(kUrlSetting, kPlaceholderUrl);
}

void TimeManager::onDestroy() {
    if (sharedInstance == this) sharedInstance = nullptr;
}

void TimeManager::onStart() {
    // A later copy is on its way out: only the single instance fetches.
    if (sharedInstance != this) return;
    log().info("==> TimeManager script is Ready.");
    startSequence(getTime());
}

namespace {
// What came from outside goes into the log as one line of printable text.
std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}
}  // namespace

bool TimeManager::takeAnswer(const std::string& text) {
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t slash = text.find('/', from);
        pieces.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (pieces.size() < 2) return false;
    log().info("The date is : " + printable(pieces[0]));
    log().info("The time is : " + printable(pieces[1]));
    _currentDate = pieces[0];
    _currentTime = pieces[1];
    return true;
}

Sequence TimeManager::getTime() {
    log().info("==> step 1. Getting info from internet now!");
    WebClient* client = engine().services().get<WebClient>();
    if (!client) {
        log().warning("==> no web client: the time was not fetched");
        co_return;
    }
    WebRequestLimits limits;
    limits.timeoutMs = static_cast<long>(engine().settings().getNumber(kTimeoutSetting, 5000.0));
    limits.maxBytes = static_cast<size_t>(engine().settings().getNumber(kMaxBytesSetting, 4096.0));
    std::shared_ptr<WebRequest> request = client->get(_url, limits);
    // Unscaled, and polled without waiting: the fetch goes on during a pause
    // and never holds up a frame.
    const WebRequest* pending = request.get();
    std::function<bool()> finished = [client, pending] {
        client->poll();
        return pending->done();
    };
    co_await waitUntil(finished);
    if (request->outcome() != WebRequest::Outcome::Ok) {
        log().warning("==> the time request failed: " + printable(request->error()));
        co_return;
    }
    log().info("==> step 2. Got the info from internet!");
    _timeData = request->text();
    takeAnswer(_timeData);
}

}  // namespace wobble
