/*
 * Reads the ad settings document into a fresh AdsSettings and hands it over only if no fault was
 * recorded. load() parses the file and passes the document to parse(), which walks serviceA and
 * then serviceB. Each ad format goes through format(), which uses choice() for the keys that hold
 * a word. All of them report into one JsonErrors, so helpers return nothing and parse() decides at
 * the end.
 */
#include "engine/core/ads_settings.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/json_reader.h"

namespace wobble {

namespace {

const JsonRange kSeconds = JsonRange::between(0.0, AdsSettings::kMaxSeconds);

// Maps a word to an enum value. A missing key leaves `out` as it was, while a value that is not a
// string falls through to the same error as an unknown word: "fill": 3 and "fill": "sometimes"
// both report expected one of "always", "never", "fail".
template <class E>
void choice(const JsonReader& r, const nlohmann::json& parent, const char* name, const std::string& path,
            std::initializer_list<std::pair<const char*, E>> names, E& out) {
    std::string text;
    if (!parent.contains(name)) return;
    if (parent[name].is_string()) {
        text = parent[name].get<std::string>();
        for (const auto& [n, e] : names)
            if (text == n) {
                out = e;
                return;
            }
    }
    std::string list;
    for (const auto& [n, e] : names) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
    r.error(jsonPath(path, name), "expected one of " + list);
}

// Reads one FORMAT object over the defaults already in `out`. Only with `placement` set is
// "rewarded" among the listed keys, so a banner that carries it is refused.
void format(const JsonReader& r, const nlohmann::json& parent, const char* name, const std::string& path,
            AdFormatSettings& out, bool placement = false) {
    if (!parent.contains(name)) return;
    const std::string at = jsonPath(path, name);
    const auto& f = parent[name];
    if (placement) {
        if (!r.object(f, at, {"fill", "failMessage", "loadSeconds", "show", "showMessage", "showSeconds", "rewarded"}))
            return;
        r.optional(f, "rewarded", at, out.rewarded);
    } else if (!r.object(f, at, {"fill", "failMessage", "loadSeconds", "show", "showMessage", "showSeconds"})) {
        return;
    }
    choice<AdFill>(r, f, "fill", at, {{"always", AdFill::Always}, {"never", AdFill::Never}, {"fail", AdFill::Fail}},
                   out.fill);
    r.optional(f, "failMessage", at, out.failMessage);
    r.optional(f, "loadSeconds", at, out.loadSeconds, kSeconds);
    choice<AdOutcome>(r, f, "show", at,
                      {{"finish", AdOutcome::Finish}, {"skip", AdOutcome::Skip}, {"fail", AdOutcome::Fail}}, out.show);
    r.optional(f, "showMessage", at, out.showMessage);
    r.optional(f, "showSeconds", at, out.showSeconds, kSeconds);
}

}  // namespace

bool AdsSettings::parse(const nlohmann::json& doc, const std::string& file, AdsSettings& out, std::string& error) {
    AdsSettings s;
    JsonErrors errors(file);
    const JsonReader r(errors);
    if (r.object(doc, "/", {"serviceA", "serviceB"})) {
        if (const auto* a = r.objectAt(doc, "serviceA", "", false)) {
            const std::string at = "/serviceA";
            if (r.knownKeys(*a, at,
                            {"applicationId", "bannerId", "interstitialId", "rewardedVideoId", "banner",
                             "interstitial", "rewarded"})) {
                r.optional(*a, "applicationId", at, s.serviceA.applicationId);
                r.optional(*a, "bannerId", at, s.serviceA.bannerId);
                r.optional(*a, "interstitialId", at, s.serviceA.interstitialId);
                r.optional(*a, "rewardedVideoId", at, s.serviceA.rewardedVideoId);
                format(r, *a, "banner", at, s.serviceA.banner);
                format(r, *a, "interstitial", at, s.serviceA.interstitial);
                format(r, *a, "rewarded", at, s.serviceA.rewarded);
            }
        }
        // Once serviceA has a fault, serviceB is not looked at, since only the first error is
        // reported.
        if (const auto* b = errors.ok() ? r.objectAt(doc, "serviceB", "", false) : nullptr) {
            const std::string at = "/serviceB";
            if (r.knownKeys(*b, at, {"gameId", "initSeconds", "defaultPlacement", "banner", "placements"})) {
                r.optional(*b, "gameId", at, s.serviceB.gameId);
                r.optional(*b, "initSeconds", at, s.serviceB.initSeconds, kSeconds);
                r.optional(*b, "defaultPlacement", at, s.serviceB.defaultPlacement);
                format(r, *b, "banner", at, s.serviceB.banner);
                if (const auto* p = r.objectAt(*b, "placements", at, false, "an object of placements by name")) {
                    for (const auto& [name, value] : p->items()) {
                        if (name.empty()) {
                            r.error("/serviceB/placements", "a placement needs a name");
                            break;
                        }
                        // Indexing creates the entry with default settings before format() fills
                        // it, so a placement written as {} still exists and uses the defaults.
                        format(r, *p, name.c_str(), "/serviceB/placements", s.serviceB.placements[name], true);
                    }
                }
            }
        }
    }
    // The first fault is the one to mend first; later ones often follow from it.
    if (!errors.ok()) {
        error = errors.errors().front();
        return false;
    }
    // This replaces the whole of `out` rather than merging: a key missing from the document goes
    // back to its default, and placements `out` held before are dropped.
    out = std::move(s);
    return true;
}

// A file that cannot be read returns early with the reader's own error, before `out` is touched.
bool AdsSettings::load(const std::filesystem::path& file, AdsSettings& out, std::string& error) {
    nlohmann::json doc;
    if (!readJsonFile(file, doc, error)) return false;
    return parse(doc, file.string(), out, error);
}

}  // namespace wobble
