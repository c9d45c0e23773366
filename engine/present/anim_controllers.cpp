/*
 * Reads animator controllers from JSON and registers the valid ones as assets.
 * loadAnimatorControllers() goes through a folder and passes each parsed file to
 * parseAnimatorControllers(), which has readController() work down through clips, tracks, keys and
 * events, then states and transitions. The readers share one CompileContext per file: they report
 * faults there and tell their caller by the return value. Most faults do not stop the reading, so
 * one load can list many of them. A fault anywhere inside a controller drops that whole
 * controller, while its neighbours still load.
 */
#include "engine/present/anim_controllers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/json_reader.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

using nlohmann::json;

// The type is tested first because get<double>() throws on a string, for instance.
bool finiteNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

bool isTransformProperty(const std::string& p) { return p == "position" || p == "rotation" || p == "scale"; }

enum class KeyKind { Number, Vec3, Colour };

// Packs each kind of value into the vec4 that a key stores: a number goes in x, and a vector
// leaves w at 0. Animator::applyPose() takes the same parts out again.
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
                // A string that is no valid colour falls through to the shared error below.
                if (auto c = detail::parseHexColour(v.get<std::string>())) return *c;
            } else if (v.is_array() && v.size() == 4 && std::all_of(v.begin(), v.end(), finiteNumber)) {
                return glm::vec4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>());
            }
            ctx.error(path, "expected a colour [r, g, b, a] or \"#RRGGBB[AA]\"");
            return std::nullopt;
    }
    return std::nullopt;
}

// Reads one track and returns false if anything in it is at fault. A bad key is skipped, not
// fatal, so the faults of later keys are reported too.
bool readTrack(CompileContext& ctx, const json& t, const std::string& path, float length, AnimationTrack& track) {
    const JsonReader r(ctx);
    if (!r.object(t, path)) return false;
    bool ok = r.knownKeys(t, path, {"path", "property", "keys"});
    ok &= r.optional(t, "path", path, track.path);
    if (!r.requiredName(t, "property", path, track.property)) return false;
    // The first dot separates type from property, as in Animator::applyPose(): "Image.color" gives
    // "Image" and "color". "color", ".color" and "Image." are refused because one half is missing.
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
    // With a first key of [0, 0.5] the track holds numbers, with [0, "#FF0000"] colours. A
    // malformed first key counts as a number here and is reported in the loop below. Transform
    // properties keep Vec3.
    if (component) {
        const json& first = keys[0];
        const bool colour = first.is_array() && first.size() == 2 && (first[1].is_array() || first[1].is_string());
        kind = colour ? KeyKind::Colour : KeyKind::Number;
        track.isColor = colour;
    }
    // Lies below the allowed range, so the first key always passes the order check.
    float previous = -1.0f;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string kp = path + "/keys/" + std::to_string(i);
        const json& k = keys[i];
        if (!k.is_array() || k.size() != 2) {
            ctx.error(kp, "expected [time, value]");
            ok = false;
            continue;
        }
        float time = 0.0f;
        if (!r.value(k[0], kp + "/0", time, JsonRange::between(0.0, length))) {
            ok = false;
            continue;
        }
        // AnimationTrack::sample() uses a binary search and needs sorted keys. Equal times are
        // allowed and make a step: in the middle of a track, [0.5, 0] followed by [0.5, 1] jumps
        // from 0 to 1 at 0.5.
        if (time < previous) {
            ctx.error(kp + "/0", "keys must be in time order");
            ok = false;
            continue;
        }
        // Moves on even if the value turns out bad, but not for a key out of order: after times 0,
        // 2, 1 a key at 1.5 is reported as well, being still below 2.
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

// Only the form of the names is checked here. Whether a component answers to the operation is
// found out when the event fires, and Animator::fire() warns if none does.
bool readEvent(CompileContext& ctx, const json& e, const std::string& path, float length, AnimationEvent& event) {
    const JsonReader r(ctx);
    if (!r.object(e, path)) return false;
    bool ok = r.knownKeys(e, path, {"time", "component", "operation", "path"});
    // Within the clip: an event after its end would never fire.
    ok &= r.required(e, "time", path, event.time, JsonRange::between(0.0, length));
    ok &= r.requiredName(e, "component", path, event.component);
    ok &= r.requiredName(e, "operation", path, event.operation);
    ok &= r.optional(e, "path", path, event.path);
    return ok;
}

bool readClip(CompileContext& ctx, const std::string& name, const json& c, const std::string& path,
              AnimationClip& clip) {
    clip.name = name;
    const JsonReader r(ctx);
    if (!r.object(c, path)) return false;
    bool ok = r.knownKeys(c, path, {"length", "loop", "tracks", "events"});
    // Read before tracks and events because their times are checked against it, so a clip without
    // a valid length ends here. It must be above zero, as Animator::advance() wraps looping clips
    // by it.
    if (!r.required(c, "length", path, clip.length, JsonRange::above(0.0))) return false;
    ok &= r.optional(c, "loop", path, clip.loop);
    // A null pointer alone does not tell an absent array, which is fine, from a faulty one; a
    // grown error count does.
    const size_t before = ctx.errors().size();
    const json* tracks = r.arrayAt(c, "tracks", path, false);
    const json* events = r.arrayAt(c, "events", path, false);
    if (ctx.errors().size() != before) return false;
    if (tracks)
        for (size_t i = 0; i < tracks->size(); ++i) {
            AnimationTrack track;
            if (readTrack(ctx, (*tracks)[i], jsonPath(path + "/tracks", i), clip.length, track))
                clip.tracks.push_back(std::move(track));
            else
                ok = false;
        }
    if (events) {
        for (size_t i = 0; i < events->size(); ++i) {
            AnimationEvent event;
            if (readEvent(ctx, (*events)[i], jsonPath(path + "/events", i), clip.length, event))
                clip.events.push_back(std::move(event));
            else
                ok = false;
        }
        // Animator::advance() collects events in list order, so they must be sorted by time. The
        // stable sort keeps file order for equal times: A at 0.5, B at 0.2 and C at 0.5 fire as B,
        // A, C.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return ok;
}

// Returns null if anything in the controller is at fault. Parameters and clips come before states,
// and states before the default state and transitions, because the later parts are checked against
// names from the earlier ones. It stops early only where a section is unusable as a whole.
std::shared_ptr<AnimatorController> readController(CompileContext& ctx, const std::string& name, const json& c,
                                                   const std::string& path) {
    const JsonReader r(ctx);
    if (!r.object(c, path)) return nullptr;
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = name;
    bool ok = r.knownKeys(c, path, {"parameters", "defaultState", "unscaledTime", "states", "clips", "transitions"});
    ok &= r.optional(c, "unscaledTime", path, ctl->unscaledTime);

    const size_t before = ctx.errors().size();
    if (const json* params = r.objectAt(c, "parameters", path, false, "an object of parameter: default")) {
        for (const auto& [p, v] : params->items()) {
            bool value = false;
            // A parameter with a bad default is not stored, so transitions that use it are
            // reported as well.
            if (r.value(v, jsonPath(path + "/parameters", p), value)) ctl->parameters[p] = value;
        }
    }
    ok &= ctx.errors().size() == before;

    const json* clips = r.objectAt(c, "clips", path, true, "an object of clips by name");
    if (!clips) return nullptr;
    for (const auto& [clipName, def] : clips->items()) {
        AnimationClip clip;
        if (readClip(ctx, clipName, def, jsonPath(path + "/clips", clipName), clip))
            ctl->clips.push_back(std::move(clip));
        else
            ok = false;
    }

    if (!c.contains("states") || !c["states"].is_object() || c["states"].empty()) {
        ctx.error(path + "/states", "expected a non-empty object of states by name");
        return nullptr;
    }
    // Taken from the JSON and not from ctl->clips, so a clip dropped for a fault of its own is not
    // also reported as unknown by each state that plays it.
    std::set<std::string> clipNames;
    for (const auto& [clipName, def] : clips->items()) clipNames.insert(clipName);
    for (const auto& [stateName, def] : c["states"].items()) {
        const std::string sp = jsonPath(path + "/states", stateName);
        if (!r.object(def, sp)) {
            ok = false;
            continue;
        }
        AnimatorState st;
        st.name = stateName;
        // The default when "clip" is left out: state "Idle" then plays clip "Idle", and is
        // reported if there is no such clip.
        st.clip = stateName;
        ok &= r.knownKeys(def, sp, {"clip", "speed"});
        ok &= r.optional(def, "clip", sp, st.clip);
        if (!clipNames.count(st.clip)) {
            ctx.error(sp + "/clip", "unknown clip '" + st.clip + "'");
            ok = false;
        }
        // Animator::advance() only moves forward, so negative speeds are refused. A speed of 0
        // holds the state at the time it was entered with.
        ok &= r.optional(def, "speed", sp, st.speed, JsonRange::atLeast(0.0));
        ctl->states.push_back(std::move(st));
    }
    // Asks the JSON as well, so a state that was skipped as faulty still counts as a known name.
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
            const std::string tp = jsonPath(path + "/transitions", i);
            const json& t = list[i];
            if (!r.object(t, tp)) {
                ok = false;
                continue;
            }
            AnimatorTransition tr;
            // Collects the faults of this one transition, so all its fields are checked before it
            // is dropped.
            bool good = r.knownKeys(t, tp, {"from", "to", "parameter", "value", "afterEnd"});
            good &= r.optional(t, "from", tp, tr.from);
            good &= r.optional(t, "parameter", tp, tr.parameter);
            good &= r.optional(t, "value", tp, tr.value);
            good &= r.optional(t, "afterEnd", tp, tr.afterEnd);
            // An empty "from" means any state, just like "*"; Animator::resolve() treats the two
            // alike.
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
            // No parameter is fine here, since a transition may depend on afterEnd alone.
            if (!tr.parameter.empty() && !ctl->parameters.count(tr.parameter)) {
                ctx.error(tp + "/parameter", "unknown parameter '" + tr.parameter + "'");
                good = false;
            }
            // A transition with no condition would fire every frame.
            if (tr.parameter.empty() && !tr.afterEnd) {
                ctx.error(tp, "a transition needs a parameter, afterEnd, or both");
                good = false;
            }
            // File order is kept and matters: Animator::takeTransition() takes the first
            // transition whose conditions hold.
            if (good)
                ctl->transitions.push_back(std::move(tr));
            else
                ok = false;
        }
    }
    return ok ? ctl : nullptr;
}

}  // namespace

// Returns the controllers that passed; the caller must look at ctx for the rest. A missing or
// malformed "controllers" object gives an empty list and one error.
std::vector<std::shared_ptr<AnimatorController>> parseAnimatorControllers(const nlohmann::json& doc,
                                                                          CompileContext& ctx) {
    std::vector<std::shared_ptr<AnimatorController>> out;
    if (!doc.is_object() || !doc.contains("controllers") || !doc["controllers"].is_object()) {
        ctx.error("/controllers", "expected an object of controllers by name");
        return out;
    }
    // An unknown key at the top level is reported, but the result is not used, so the controllers
    // still load.
    JsonReader(ctx).knownKeys(doc, "", {"controllers"});
    for (const auto& [name, def] : doc["controllers"].items())
        if (auto ctl = readController(ctx, name, def, "/controllers/" + name)) out.push_back(std::move(ctl));
    return out;
}

// An empty result means that everything loaded. Errors do not undo anything: valid controllers are
// registered even when others in the same file or folder fail.
std::vector<std::string> loadAnimatorControllers(Engine& engine, const std::filesystem::path& dir) {
    JsonFolder folder = listJsonFiles(dir);
    std::vector<std::string> errors = std::move(folder.errors);
    std::map<std::string, std::string> seen;  // controller name -> file
    for (const auto& file : folder.files) {
        json doc;
        std::string error;
        if (!readJsonFile(file, doc, error)) {
            errors.push_back(error);
            continue;
        }
        // A fresh context for each file ties its messages to that file and keeps its errors from
        // being added twice.
        CompileContext ctx(engine, file.string());
        auto controllers = parseAnimatorControllers(doc, ctx);
        for (auto& ctl : controllers) {
            // The first file to define a name wins. If two files define "Door", the earlier one is
            // registered and the later one is reported with the earlier file's name.
            if (auto it = seen.find(ctl->name); it != seen.end()) {
                ctx.error("/controllers/" + ctl->name, "controller '" + ctl->name + "' is already defined in " +
                                                           it->second);
                continue;
            }
            seen[ctl->name] = file.string();
            engine.assets().add<AnimatorController>(ctl->name, ctl);
        }
        // Comes after the loop above so that the errors about duplicate names are included.
        errors.insert(errors.end(), ctx.errors().begin(), ctx.errors().end());
    }
    return errors;
}

}  // namespace wobble
