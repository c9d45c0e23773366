#pragma once

// How the simulated ad services behave, and the ids the game addresses them
// with, read from one settings file (data/ads.json, or --ads-config FILE).
//
//   {"serviceA": {"applicationId": "...", "bannerId": "...", "interstitialId": "...",
//                 "rewardedVideoId": "...",
//                 "banner": FORMAT, "interstitial": FORMAT, "rewarded": FORMAT},
//    "serviceB": {"gameId": "1234567", "initSeconds": 0.5, "defaultPlacement": "video",
//                 "banner": FORMAT, "placements": {"video": FORMAT, "rewardedVideo": FORMAT}}}
//
//   FORMAT: {"fill": "always" | "never" | "fail", "failMessage": "...", "loadSeconds": 1.5,
//            "show": "finish" | "skip" | "fail", "showMessage": "...", "showSeconds": 4}
//   Ad service B's placements also say whether they pay a reward: "rewarded": true.
//
// Every key may be left out (it keeps its default); an unknown key, a wrong
// type or a value out of range refuses the whole file, naming the file and
// the JSON path of the value.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace wobble {

// Whether a load finds an ad: always, never (the service has none to give),
// or fails with a message.
enum class AdFill { Always, Never, Fail };
// How a shown ad ends when nobody closes it early: watched to the end,
// skipped, or failed with a message.
enum class AdOutcome { Finish, Skip, Fail };

struct AdFormatSettings {
    AdFill fill = AdFill::Always;
    std::string failMessage = "simulated load failure";
    double loadSeconds = 1.0;
    AdOutcome show = AdOutcome::Finish;
    std::string showMessage = "simulated show failure";
    double showSeconds = 3.0;
    // Ad service B placements only: a rewarded video rather than an interstitial.
    bool rewarded = false;
};

struct AdServiceASettings {
    std::string applicationId;
    std::string bannerId;
    std::string interstitialId;
    std::string rewardedVideoId;
    AdFormatSettings banner;
    AdFormatSettings interstitial;
    AdFormatSettings rewarded;
};

struct AdServiceBSettings {
    std::string gameId;
    double initSeconds = 0.5;
    std::string defaultPlacement = "video";
    AdFormatSettings banner;
    std::map<std::string, AdFormatSettings, std::less<>> placements;
};

struct AdsSettings {
    AdServiceASettings serviceA;
    AdServiceBSettings serviceB;

    // Longest load or show a setting may ask for.
    static constexpr double kMaxSeconds = 3600.0;

    // Reads and checks the file. On failure `error` is the first fault,
    // "FILE: /json/path: what is wrong", and `out` is untouched.
    static bool load(const std::filesystem::path& file, AdsSettings& out, std::string& error);
    // The same check on a parsed document; `file` only names it in errors.
    static bool parse(const nlohmann::json& doc, const std::string& file, AdsSettings& out, std::string& error);
};

}  // namespace wobble
