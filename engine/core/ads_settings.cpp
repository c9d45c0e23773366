#include "engine/core/ads_settings.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/scene/json_file.h"

namespace wobble {

namespace {

// Walks the document with the dotted key of where it is, and stops at the
// first fault.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void fail(const std::string& key, const std::string& what) {
        if (error_.empty()) error_ = file_ + ": " + key + ": " + what;
    }

    // An object whose keys all come from `allowed`.
    bool object(const nlohmann::json& j, const std::string& key, std::initializer_list<const char*> allowed) {
        if (!j.is_object()) {
            fail(key.empty() ? "/" : key, "expected an object");
            return false;
        }
        for (const auto& [name, value] : j.items()) {
            bool known = false;
            for (const char* a : allowed) known = known || name == a;
            if (!known) {
                fail(join(key, name), "unknown key");
                return false;
            }
        }
        return true;
    }

    void string(const nlohmann::json& parent, const std::string& key, const char* name, std::string& out) {
        if (!parent.contains(name)) return;
        const auto& v = parent[name];
        if (!v.is_string()) return fail(join(key, name), "expected a string");
        out = v.get<std::string>();
    }

    void seconds(const nlohmann::json& parent, const std::string& key, const char* name, double& out) {
        if (!parent.contains(name)) return;
        const auto& v = parent[name];
        if (!v.is_number()) return fail(join(key, name), "expected a number of seconds");
        const double d = v.get<double>();
        if (!std::isfinite(d) || d < 0.0 || d > AdsSettings::kMaxSeconds)
            return fail(join(key, name), "expected seconds from 0 to 3600");
        out = d;
    }

    template <class E>
    void choice(const nlohmann::json& parent, const std::string& key, const char* name,
                std::initializer_list<std::pair<const char*, E>> names, E& out) {
        if (!parent.contains(name)) return;
        const auto& v = parent[name];
        std::string list;
        for (const auto& [n, e] : names) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
        if (v.is_string())
            for (const auto& [n, e] : names)
                if (v.get<std::string>() == n) {
                    out = e;
                    return;
                }
        fail(join(key, name), "expected one of " + list);
    }

    void format(const nlohmann::json& parent, const std::string& key, const char* name, AdFormatSettings& out,
                bool placement = false) {
        if (!parent.contains(name)) return;
        const std::string at = join(key, name);
        const auto& f = parent[name];
        if (placement) {
            if (!object(f, at, {"fill", "failMessage", "loadSeconds", "show", "showMessage", "showSeconds", "rewarded"}))
                return;
            if (f.contains("rewarded")) {
                if (!f["rewarded"].is_boolean()) return fail(join(at, "rewarded"), "expected true or false");
                out.rewarded = f["rewarded"].get<bool>();
            }
        } else if (!object(f, at, {"fill", "failMessage", "loadSeconds", "show", "showMessage", "showSeconds"})) {
            return;
        }
        choice<AdFill>(f, at, "fill", {{"always", AdFill::Always}, {"never", AdFill::Never}, {"fail", AdFill::Fail}},
                       out.fill);
        string(f, at, "failMessage", out.failMessage);
        seconds(f, at, "loadSeconds", out.loadSeconds);
        choice<AdOutcome>(f, at, "show",
                          {{"finish", AdOutcome::Finish}, {"skip", AdOutcome::Skip}, {"fail", AdOutcome::Fail}},
                          out.show);
        string(f, at, "showMessage", out.showMessage);
        seconds(f, at, "showSeconds", out.showSeconds);
    }

    static std::string join(const std::string& key, const std::string& name) {
        return key.empty() ? name : key + "." + name;
    }

private:
    std::string file_;
    std::string error_;
};

}  // namespace

bool AdsSettings::parse(const nlohmann::json& doc, const std::string& file, AdsSettings& out, std::string& error) {
    AdsSettings s;
    Reader r(file);
    if (r.object(doc, "", {"serviceA", "serviceB"})) {
        if (doc.contains("serviceA")) {
            const auto& a = doc["serviceA"];
            if (r.object(a, "serviceA",
                         {"applicationId", "bannerId", "interstitialId", "rewardedVideoId", "banner", "interstitial",
                          "rewarded"})) {
                r.string(a, "serviceA", "applicationId", s.serviceA.applicationId);
                r.string(a, "serviceA", "bannerId", s.serviceA.bannerId);
                r.string(a, "serviceA", "interstitialId", s.serviceA.interstitialId);
                r.string(a, "serviceA", "rewardedVideoId", s.serviceA.rewardedVideoId);
                r.format(a, "serviceA", "banner", s.serviceA.banner);
                r.format(a, "serviceA", "interstitial", s.serviceA.interstitial);
                r.format(a, "serviceA", "rewarded", s.serviceA.rewarded);
            }
        }
        if (!r.failed() && doc.contains("serviceB")) {
            const auto& b = doc["serviceB"];
            if (r.object(b, "serviceB", {"gameId", "initSeconds", "defaultPlacement", "banner", "placements"})) {
                r.string(b, "serviceB", "gameId", s.serviceB.gameId);
                r.seconds(b, "serviceB", "initSeconds", s.serviceB.initSeconds);
                r.string(b, "serviceB", "defaultPlacement", s.serviceB.defaultPlacement);
                r.format(b, "serviceB", "banner", s.serviceB.banner);
                if (b.contains("placements")) {
                    const auto& p = b["placements"];
                    if (!p.is_object()) {
                        r.fail("serviceB.placements", "expected an object of placements by name");
                    } else {
                        for (const auto& [name, value] : p.items()) {
                            if (name.empty()) {
                                r.fail("serviceB.placements", "a placement needs a name");
                                break;
                            }
                            r.format(p, "serviceB.placements", name.c_str(), s.serviceB.placements[name], true);
                        }
                    }
                }
            }
        }
    }
    if (r.failed()) {
        error = r.error();
        return false;
    }
    out = std::move(s);
    return true;
}

bool AdsSettings::load(const std::filesystem::path& file, AdsSettings& out, std::string& error) {
    nlohmann::json doc;
    if (!readJsonFile(file, doc, error)) return false;
    return parse(doc, file.string(), out, error);
}

}  // namespace wobble
