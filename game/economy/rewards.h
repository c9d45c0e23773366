#pragma once

// Timed rewards: play time accrues into "PlayTime" and can be claimed as
// coins from 100 on; the local time of a visit is stored; and one clock
// service fetches a date and a time from a web endpoint (nothing uses them).

#include <ctime>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
struct AudioClip;
class Button;
class Text;

// One second of scaled play is one coin of reward.
class FreeReward : public Component {
public:
    void onPhysics() override;
    static void describe(Fields<FreeReward>& f);
};

class Rewards : public Component {
public:
    static constexpr const char* kStartLine = "Updated";

    float numberOfCoins = 0.0f;
    bool devOptions = false;

    void onStart() override;
    void onFrame() override;
    void gainReward();
    static void describe(Fields<Rewards>& f);
};

// The claim button: usable from 100 on.
class FreeWards : public Component {
public:
    static constexpr float kThreshold = 100.0f;

    Ref<Text> count;
    std::shared_ptr<AudioClip> chting;
    Ref<Button> rewardsButton;

    void onStart() override;
    void onPhysics() override;
    void gainReward();
    static void describe(Fields<FreeWards>& f);

private:
    Ref<Rewards> rewards;
    float timer = 0.25f;
    float lastCoins_ = 0.0f;  // numberOfCoins of the remembered Rewards when last seen
};

class HourlyReward : public Component {
public:
    void onStart() override;
    static void describe(Fields<HourlyReward>& f);
};

// "yyyy/MM/dd HH:mm:ss" of a local time.
std::string formatLocalTime(std::time_t when);

// The single clock service, kept across scene loads. Its address is a
// setting; the answer is outside input: capped in size and time, and only a
// date "/" time text changes the fields.
class TimeManager : public Component {
public:
    static constexpr const char* kUrlSetting = "time.url";
    static constexpr const char* kTimeoutSetting = "time.timeoutMs";
    static constexpr const char* kMaxBytesSetting = "time.maxBytes";
    // Names no server: the reserved .invalid domain never resolves.
    static constexpr const char* kPlaceholderUrl = "https://time-endpoint.invalid/now";

    static TimeManager* sharedInstance;

    std::string _url;
    std::string _timeData;
    std::string _currentTime;
    std::string _currentDate;

    std::string getCurrentDateNow() const { return _currentDate; }
    std::string getCurrentTimeNow() const { return _currentTime; }

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    static void describe(Fields<TimeManager>& f);

    // Takes an answer apart: true (fields set) when it holds at least a date
    // and a time separated by "/".
    bool takeAnswer(const std::string& text);

private:
    Sequence getTime();
};

}  // namespace wobble
