#include "engine/present/anim_controllers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "engine/core/engine.h"
#include "engine/scene/json_file.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

using nlohmann::json;

bool knownKeys(CompileContext& ctx, const json& obj, const std::string& path,
               std::initializer_list<const char*> keys) {
    const std::set<std::string> allowed(keys.begin(), keys.end());
    bool ok = true;
    for (const auto& [key, value] : obj.items())
        if (!allowed.count(key)) {
            ctx.error(path + "/" + key, "unknown key '" + key + "'");
            ok = false;
        }
    return ok;
}

bool optBool(CompileContext& ctx, const json& obj, const char* key, const std::string& path, bool& out) {
    if (!obj.contains(key)) return true;
    if (!obj[key].is_boolean()) {
        ctx.error(path + "/" + key, "expected a boolean");
        return false;
    }
    out = obj[key].get<bool>();
    return true;
}

bool optString(CompileContext& ctx, const json& obj, const char* key, const std::string& path, std::string& out) {
    if (!obj.contains(key)) return true;
    if (!obj[key].is_string()) {
        ctx.error(path + "/" + key, "expected a string");
        return false;
    }
    out = obj[key].get<std::string>();
    return true;
}

bool requiredString(CompileContext& ctx, const json& obj, const char* key, const std::string& path,
                    std::string& out) {
    if (!obj.contains(key) || !obj[key].is_string() || obj[key].get<std::string>().empty()) {
        ctx.error(path + "/" + key, "expected a non-empty string");
        return false;
    }
    out = obj[key].get<std::string>();
    return true;
}

bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

bool isTransformProperty(const std::string& p) { return p == "position" || p == "rotation" || p == "scale"; }

enum class KeyKind { Number, Vec3, Colour };

std::optional<glm::vec4> readKeyValue(CompileContext& ctx, const json& v, const std::string& path, KeyKind kind) {
    switch (kind) {
        case KeyKind::Number:
            if (finiteNumber(v)) return glm::vec4(v.get<float>(), 0.0f, 0.0f, 0.0f);
            ctx.error(path, "expected a number");
            return std::nullopt;
        case KeyKind::Vec3:
            if (v.is_array() && v.size() == 3 && std::all_of(v.begin(), v.end(), finiteNumber))
                return glm::vec4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), 0.0f);
            ctx.error(path, "expected [x, y, z]");
            return std::nullopt;
        case KeyKind::Colour:
            if (v.is_string()) {
                if (auto c = detail::parseHexColour(v.get<std::string>())) return *c;
            } else if (v.is_array() && v.size() == 4 && std::all_of(v.begin(), v.end(), finiteNumber)) {
                return glm::vec4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>());
            }
            ctx.error(path, "expected a colour [r, g, b, a] or \"#RRGGBB[AA]\"");
            return std::nullopt;
    }
    return std::nullopt;
}

bool readTrack(CompileContext& ctx, const json& t, const std::string& path, float length, AnimationTrack& track) {
    if (!t.is_object()) {
        ctx.error(path, "expected an object");
        return false;
    }
    bool ok = knownKeys(ctx, t, path, {"path", "property", "keys"});
    ok &= optString(ctx, t, "path", path, track.path);
    if (!requiredString(ctx, t, "property", path, track.property)) return false;
    const size_t dot = track.property.find('.');
    const bool component = !isTransformProperty(track.property);
    if (component && (dot == std::string::npos || dot == 0 || dot + 1 == track.property.size())) {
        ctx.error(path + "/property", "expected position, rotation, scale or \"<Type>.<property>\", not '" +
                                          track.property + "'");
        return false;
    }
    if (!t.contains("keys") || !t["keys"].is_array() || t["keys"].empty()) {
        ctx.error(path + "/keys", "expected a non-empty array of [time, value]");
        return false;
    }
    const json& keys = t["keys"];
    // The first key decides whether a component property is a number or a
    // colour; the rest must agree.
    KeyKind kind = KeyKind::Vec3;
    if (component) {
        const json& first = keys[0];
        const bool colour = first.is_array() && first.size() == 2 && (first[1].is_array() || first[1].is_string());
        kind = colour ? KeyKind::Colour : KeyKind::Number;
        track.isColor = colour;
    }
    float previous = -1.0f;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string kp = path + "/keys/" + std::to_string(i);
        const json& k = keys[i];
        if (!k.is_array() || k.size() != 2) {
            ctx.error(kp, "expected [time, value]");
            ok = false;
            continue;
        }
        if (!finiteNumber(k[0]) || k[0].get<float>() < 0.0f || k[0].get<float>() > length) {
            ctx.error(kp + "/0", "expected a time from 0 to the clip's length");
            ok = false;
            continue;
        }
        const float time = k[0].get<float>();
        if (time < previous) {
            ctx.error(kp + "/0", "keys must be in time order");
            ok = false;
            continue;
        }
        previous = time;
        auto value = readKeyValue(ctx, k[1], kp + "/1", kind);
        if (!value) {
            ok = false;
            continue;
        }
        track.keys.push_back(AnimationKey{time, *value});
    }
    return ok;
}

bool readEvent(CompileContext& ctx, const json& e, const std::string& path, float length, AnimationEvent& event) {
    if (!e.is_object()) {
        ctx.error(path, "expected an object");
        return false;
    }
    bool ok = knownKeys(ctx, e, path, {"time", "component", "operation", "path"});
    if (!e.contains("time") || !finiteNumber(e["time"]) || e["time"].get<float>() < 0.0f ||
        e["time"].get<float>() > length) {
        ctx.error(path + "/time", "expected a time from 0 to the clip's length");
        ok = false;
    } else {
        event.time = e["time"].get<float>();
    }
    ok &= requiredString(ctx, e, "component", path, event.component);
    ok &= requiredString(ctx, e, "operation", path, event.operation);
    ok &= optString(ctx, e, "path", path, event.path);
    return ok;
}

bool readClip(CompileContext& ctx, const std::string& name, const json& c, const std::string& path,
              AnimationClip& clip) {
    clip.name = name;
    if (!c.is_object()) {
        ctx.error(path, "expected an object");
        return false;
    }
    bool ok = knownKeys(ctx, c, path, {"length", "loop", "tracks", "events"});
    if (!c.contains("length") || !finiteNumber(c["length"]) || !(c["length"].get<float>() > 0.0f)) {
        ctx.error(path + "/length", "expected a length in seconds above 0");
        return false;
    }
    clip.length = c["length"].get<float>();
    ok &= optBool(ctx, c, "loop", path, clip.loop);
    for (const char* list : {"tracks", "events"})
        if (c.contains(list) && !c[list].is_array()) {
            ctx.error(path + "/" + list, "expected an array");
            return false;
        }
    if (c.contains("tracks"))
        for (size_t i = 0; i < c["tracks"].size(); ++i) {
            AnimationTrack track;
            if (readTrack(ctx, c["tracks"][i], path + "/tracks/" + std::to_string(i), clip.length, track))
                clip.tracks.push_back(std::move(track));
            else
                ok = false;
        }
    if (c.contains("events")) {
        for (size_t i = 0; i < c["events"].size(); ++i) {
            AnimationEvent event;
            if (readEvent(ctx, c["events"][i], path + "/events/" + std::to_string(i), clip.length, event))
                clip.events.push_back(std::move(event));
            else
                ok = false;
        }
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return ok;
}

std::shared_ptr<AnimatorController> readController(CompileContext& ctx, const std::string& name, const json& c,
                                                   const std::string& path) {
    if (!c.is_object()) {
        ctx.error(path, "expected an object");
        return nullptr;
    }
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = name;
    bool ok = knownKeys(ctx, c, path, {"parameters", "defaultState", "unscaledTime", "states", "clips", "transitions"});
    ok &= optBool(ctx, c, "unscaledTime", path, ctl->unscaledTime);

    if (c.contains("parameters")) {
        const json& params = c["parameters"];
        if (!params.is_object()) {
            ctx.error(path + "/parameters", "expected an object of parameter: default");
            ok = false;
        } else {
            for (const auto& [p, v] : params.items()) {
                if (!v.is_boolean()) {
                    ctx.error(path + "/parameters/" + p, "expected a boolean default");
                    ok = false;
                } else {
                    ctl->parameters[p] = v.get<bool>();
                }
            }
        }
    }

    if (!c.contains("clips") || !c["clips"].is_object()) {
        ctx.error(path + "/clips", "expected an object of clips by name");
        return nullptr;
    }
    for (const auto& [clipName, def] : c["clips"].items()) {
        AnimationClip clip;
        if (readClip(ctx, clipName, def, path + "/clips/" + clipName, clip))
            ctl->clips.push_back(std::move(clip));
        else
            ok = false;
    }

    if (!c.contains("states") || !c["states"].is_object() || c["states"].empty()) {
        ctx.error(path + "/states", "expected a non-empty object of states by name");
        return nullptr;
    }
    std::set<std::string> clipNames;
    for (const auto& [clipName, def] : c["clips"].items()) clipNames.insert(clipName);
    for (const auto& [stateName, def] : c["states"].items()) {
        const std::string sp = path + "/states/" + stateName;
        if (!def.is_object()) {
            ctx.error(sp, "expected an object");
            ok = false;
            continue;
        }
        AnimatorState st;
        st.name = stateName;
        st.clip = stateName;
        ok &= knownKeys(ctx, def, sp, {"clip", "speed"});
        ok &= optString(ctx, def, "clip", sp, st.clip);
        if (!clipNames.count(st.clip)) {
            ctx.error(sp + "/clip", "unknown clip '" + st.clip + "'");
            ok = false;
        }
        if (def.contains("speed")) {
            if (!finiteNumber(def["speed"]) || def["speed"].get<float>() < 0.0f) {
                ctx.error(sp + "/speed", "expected a number of 0 or more");
                ok = false;
            } else {
                st.speed = def["speed"].get<float>();
            }
        }
        ctl->states.push_back(std::move(st));
    }
    auto isState = [&c](const std::string& s) { return c["states"].contains(s); };

    if (!c.contains("defaultState") || !c["defaultState"].is_string()) {
        ctx.error(path + "/defaultState", "expected the name of a state");
        ok = false;
    } else {
        ctl->defaultState = c["defaultState"].get<std::string>();
        if (!isState(ctl->defaultState)) {
            ctx.error(path + "/defaultState", "unknown state '" + ctl->defaultState + "'");
            ok = false;
        }
    }

    if (c.contains("transitions")) {
        const json& list = c["transitions"];
        if (!list.is_array()) {
            ctx.error(path + "/transitions", "expected an array");
            return nullptr;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string tp = path + "/transitions/" + std::to_string(i);
            const json& t = list[i];
            if (!t.is_object()) {
                ctx.error(tp, "expected an object");
                ok = false;
                continue;
            }
            AnimatorTransition tr;
            bool good = knownKeys(ctx, t, tp, {"from", "to", "parameter", "value", "afterEnd"});
            good &= optString(ctx, t, "from", tp, tr.from);
            good &= optString(ctx, t, "parameter", tp, tr.parameter);
            good &= optBool(ctx, t, "value", tp, tr.value);
            good &= optBool(ctx, t, "afterEnd", tp, tr.afterEnd);
            if (!tr.from.empty() && tr.from != "*" && !isState(tr.from)) {
                ctx.error(tp + "/from", "unknown state '" + tr.from + "'");
                good = false;
            }
            if (!t.contains("to") || !t["to"].is_string() || !isState(t["to"].get<std::string>())) {
                ctx.error(tp + "/to", t.contains("to") && t["to"].is_string()
                                          ? "unknown state '" + t["to"].get<std::string>() + "'"
                                          : "expected the name of a state");
                good = false;
            } else {
                tr.to = t["to"].get<std::string>();
            }
            if (!tr.parameter.empty() && !ctl->parameters.count(tr.parameter)) {
                ctx.error(tp + "/parameter", "unknown parameter '" + tr.parameter + "'");
                good = false;
            }
            // A transition with no condition would fire every frame.
            if (tr.parameter.empty() && !tr.afterEnd) {
                ctx.error(tp, "a transition needs a parameter, afterEnd, or both");
                good = false;
            }
            if (good)
                ctl->transitions.push_back(std::move(tr));
            else
                ok = false;
        }
    }
    return ok ? ctl : nullptr;
}

}  // namespace

std::vector<std::shared_ptr<AnimatorController>> parseAnimatorControllers(const nlohmann::json& doc,
                                                                          CompileContext& ctx) {
    std::vector<std::shared_ptr<AnimatorController>> out;
    if (!doc.is_object() || !doc.contains("controllers") || !doc["controllers"].is_object()) {
        ctx.error("/controllers", "expected an object of controllers by name");
        return out;
    }
    knownKeys(ctx, doc, "", {"controllers"});
    for (const auto& [name, def] : doc["controllers"].items())
        if (auto ctl = readController(ctx, name, def, "/controllers/" + name)) out.push_back(std::move(ctl));
    return out;
}

std::vector<std::string> loadAnimatorControllers(Engine& engine, const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return {dir.string() + ": no such folder"};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<std::string> errors;
    std::map<std::string, std::string> seen;  // controller name -> file
    for (const auto& file : files) {
        json doc;
        std::string error;
        if (!readJsonFile(file, doc, error)) {
            errors.push_back(error);
            continue;
        }
        CompileContext ctx(engine, file.string());
        auto controllers = parseAnimatorControllers(doc, ctx);
        for (auto& ctl : controllers) {
            if (auto it = seen.find(ctl->name); it != seen.end()) {
                ctx.error("/controllers/" + ctl->name, "controller '" + ctl->name + "' is already defined in " +
                                                           it->second);
                continue;
            }
            seen[ctl->name] = file.string();
            engine.assets().add<AnimatorController>(ctl->name, ctl);
        }
        errors.insert(errors.end(), ctx.errors().begin(), ctx.errors().end());
    }
    return errors;
}

}  // namespace wobble
