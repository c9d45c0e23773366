#include "engine/present/animation.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"

namespace wobble {

glm::vec4 AnimationTrack::sample(float time) const {
    if (keys.empty()) return glm::vec4(0.0f);
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const AnimationKey& k) { return t < k.time; });
    auto prev = next - 1;
    const float span = next->time - prev->time;
    if (span <= 0.0f) return next->value;
    return glm::mix(prev->value, next->value, (time - prev->time) / span);
}

const AnimatorState* AnimatorController::findState(const std::string& n) const {
    for (const auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

const AnimationClip* AnimatorController::findClip(const std::string& n) const {
    for (const auto& c : clips)
        if (c.name == n) return &c;
    return nullptr;
}

// What one track of the current clip drives, resolved once per state.
struct Animator::Binding {
    enum class Kind { Position, Rotation, Scale, Value, Colour };
    const AnimationTrack* track = nullptr;
    Kind kind = Kind::Position;
    Ref<SceneObject> target;
    Ref<Component> component;
    std::string property;  // the component's own property name
};

namespace {

// A component by its registered type name. Components added in code carry
// the registered name too when their type is registered.
Component* findComponentNamed(const SceneObject& o, const std::string& typeName) {
    for (const auto& c : o.components())
        if (c->alive() && c->typeName() == typeName) return c.get();
    return nullptr;
}

}  // namespace

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::warnOnce(const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    warned_.push_back(text);
    log().warning(text);
}

void Animator::ensureReady() {
    if (readyFor_ == controller.get()) return;
    readyFor_ = controller.get();
    // Values set before the controller arrived survive where it declares them.
    auto before = std::move(params_);
    params_.clear();
    state_.clear();
    stateIndex_ = -1;
    clipOfState_.clear();
    transitions_.clear();
    leaving_.clear();
    leavingFrom_.clear();
    resolvedClips_ = 0;
    bindings_.clear();
    bindingsValid_ = false;
    if (!controller) return;
    params_ = controller->parameters;
    for (const auto& [name, value] : before)
        if (params_.count(name)) params_[name] = value;
    resolve();
    if (const AnimatorState* s = controller->findState(controller->defaultState)) enter(*s, 0.0f);
}

int32_t Animator::stateIndexOf(const std::string& name) const {
    const AnimatorState* s = controller->findState(name);
    return s ? static_cast<int32_t>(s - controller->states.data()) : -1;
}

bool Animator::resolvedFor(const AnimatorController& c) const {
    return clipOfState_.size() == c.states.size() && transitions_.size() == c.transitions.size() &&
           resolvedClips_ == c.clips.size();
}

void Animator::resolve() {
    const AnimatorController& c = *controller;
    // A name that appears twice means its first bearer, as a search by name
    // would find.
    clipOfState_.clear();
    for (const AnimatorState& state : c.states) {
        const AnimationClip* clip = c.findClip(state.clip);
        clipOfState_.push_back(clip ? static_cast<int32_t>(clip - c.clips.data()) : -1);
    }
    resolvedClips_ = c.clips.size();
    transitions_.clear();
    for (const AnimatorTransition& tr : c.transitions) {
        ResolvedTransition r;
        r.source = &tr;
        if (!tr.from.empty() && tr.from != "*") {
            r.from = stateIndexOf(tr.from);
            if (r.from < 0) r.from = -2;
        }
        r.to = stateIndexOf(tr.to);
        // Declared parameters stay in params_ for as long as this controller
        // does; others may be set later and are read by name.
        if (auto it = params_.find(tr.parameter); it != params_.end()) r.parameter = &it->second;
        transitions_.push_back(r);
    }
    leaving_.clear();
    leavingFrom_.clear();
    for (int32_t s = 0; s < static_cast<int32_t>(c.states.size()); ++s) {
        leavingFrom_.push_back(leaving_.size());
        for (const ResolvedTransition& tr : transitions_) {
            if (tr.from == -2 || (tr.from >= 0 && tr.from != s)) continue;
            // From any state: a state never interrupts itself, or a held bool
            // would restart it every frame.
            if (tr.from == -1 && tr.to == s) continue;
            if (tr.to < 0) continue;
            leaving_.push_back(&tr);
        }
    }
    leavingFrom_.push_back(leaving_.size());
    stateIndex_ = state_.empty() ? -1 : stateIndexOf(state_);
}

const AnimationClip* Animator::currentClip() const {
    if (!controller) return nullptr;
    if (readyFor_ == controller.get() && resolvedFor(*controller)) {
        if (stateIndex_ < 0) return nullptr;
        const int32_t clip = clipOfState_[static_cast<size_t>(stateIndex_)];
        return clip < 0 ? nullptr : &controller->clips[static_cast<size_t>(clip)];
    }
    const AnimatorState* s = controller->findState(state_);
    return s ? controller->findClip(s->clip) : nullptr;
}

void Animator::enter(const AnimatorState& s, float t) {
    state_ = s.name;
    stateIndex_ = static_cast<int32_t>(&s - controller->states.data());
    stateTime_ = t;
    fresh_ = true;
    ended_ = false;
    bindingsValid_ = false;
}

void Animator::setBool(const std::string& name, bool value) {
    ensureReady();
    if (controller && !controller->parameters.count(name))
        warnOnce("animator on '" + object().name() + "': controller '" + controller->name + "' has no parameter '" +
                 name + "'");
    params_[name] = value;
}

bool Animator::getBool(const std::string& name) const {
    auto it = params_.find(name);
    if (it != params_.end()) return it->second;
    if (controller) {
        auto d = controller->parameters.find(name);
        if (d != controller->parameters.end()) return d->second;
    }
    return false;
}

void Animator::play(const std::string& stateName, float normalized) {
    ensureReady();
    if (!controller) return;
    const AnimatorState* s = controller->findState(stateName);
    if (!s) {
        warnOnce("animator on '" + object().name() + "': controller '" + controller->name + "' has no state '" +
                 stateName + "'");
        return;
    }
    const AnimationClip* clip = controller->findClip(s->clip);
    const float len = clip ? clip->length : 0.0f;
    if (!std::isfinite(normalized)) normalized = 0.0f;
    if (clip && clip->loop)
        normalized -= std::floor(normalized);
    else
        normalized = glm::clamp(normalized, 0.0f, 1.0f);
    enter(*s, normalized * len);
}

float Animator::normalizedTime() const {
    const AnimationClip* clip = currentClip();
    return clip && clip->length > 0.0f ? stateTime_ / clip->length : 0.0f;
}

void Animator::onStart() { ensureReady(); }

void Animator::onEnable() {
    if (!rewindOnEnable_) return;
    rewindOnEnable_ = false;
    // A re-shown object starts over (a panel fades in again), with the
    // controller's defaults.
    readyFor_ = nullptr;
    params_.clear();
    ensureReady();
}

void Animator::onDisable() {
    // Disabling only the animator pauses it; deactivating its object rewinds.
    if (!object().activeInHierarchy()) {
        rewindOnEnable_ = true;
        // The rewind binds afresh anyway; letting go of the targets now
        // keeps the Refs into its own object from holding back its release.
        bindings_.clear();
        bindingsValid_ = false;
    }
}

void Animator::advance(const AnimationClip& clip, float dt, std::vector<const AnimationEvent*>& fired) {
    const float len = clip.length;
    // Events fire when the clip time passes them: (from, to], and from the
    // very start of a state just entered, so an event at 0 is heard too.
    auto collect = [&](float from, float to, bool inclusiveFrom) {
        for (const auto& e : clip.events)
            if ((inclusiveFrom ? e.time >= from : e.time > from) && e.time <= to) fired.push_back(&e);
    };
    if (dt <= 0.0f) return;
    const bool inclusive = fresh_;
    fresh_ = false;
    float t = stateTime_ + dt;
    if (!clip.loop) {
        if (ended_) return;
        t = std::min(t, len);
        collect(stateTime_, t, inclusive);
        stateTime_ = t;
        ended_ = t >= len;
        return;
    }
    collect(stateTime_, std::min(t, len), inclusive);
    // A long frame may wrap more than once; each pass hears every event, but
    // a stall never turns into an endless burst.
    int wraps = 0;
    while (t >= len && wraps < 8) {
        t -= len;
        ++wraps;
        collect(0.0f, std::min(t, len), true);
    }
    stateTime_ = std::fmod(t, len);
    ended_ = false;
}

bool Animator::takeTransition() {
    // Only called for a state of the resolved controller.
    const auto state = static_cast<size_t>(stateIndex_);
    for (size_t i = leavingFrom_[state]; i < leavingFrom_[state + 1]; ++i) {
        const ResolvedTransition& tr = *leaving_[i];
        const AnimatorTransition& source = *tr.source;
        if (!source.parameter.empty()) {
            const bool value = tr.parameter ? *tr.parameter : getBool(source.parameter);
            if (value != source.value) continue;
        }
        if (source.afterEnd && !ended_) continue;
        enter(controller->states[static_cast<size_t>(tr.to)], 0.0f);
        return true;
    }
    return false;
}

void Animator::applyPose(const AnimationClip& clip) {
    const bool stale = std::any_of(bindings_.begin(), bindings_.end(), [](const Binding& b) {
        return !b.target || (b.kind >= Binding::Kind::Value && !b.component);
    });
    if (!bindingsValid_ || stale) {
        bindings_.clear();
        bindingsValid_ = true;
        for (const auto& track : clip.tracks) {
            Binding b;
            b.track = &track;
            SceneObject* target = track.path.empty() ? &object() : object().findChild(track.path);
            if (!target) {
                warnOnce("animator on '" + object().name() + "': clip '" + clip.name + "' has no object at '" +
                         track.path + "'");
                continue;
            }
            b.target = target;
            if (track.property == "position") {
                b.kind = Binding::Kind::Position;
            } else if (track.property == "rotation") {
                b.kind = Binding::Kind::Rotation;
            } else if (track.property == "scale") {
                b.kind = Binding::Kind::Scale;
            } else {
                const size_t dot = track.property.find('.');
                const std::string type = track.property.substr(0, dot);
                Component* c = findComponentNamed(*target, type);
                if (!c) {
                    warnOnce("animator on '" + object().name() + "': no " + type + " on '" + target->name() +
                             "' for clip '" + clip.name + "'");
                    continue;
                }
                b.kind = track.isColor ? Binding::Kind::Colour : Binding::Kind::Value;
                b.component = c;
                b.property = track.property.substr(dot + 1);
            }
            bindings_.push_back(std::move(b));
        }
    }
    for (auto& b : bindings_) {
        if (!b.target) continue;
        const glm::vec4 v = b.track->sample(stateTime_);
        Transform& tf = b.target->transform();
        switch (b.kind) {
            case Binding::Kind::Position: tf.setLocalPosition(glm::vec3(v)); break;
            case Binding::Kind::Rotation: tf.setLocalRotation(Transform::fromEuler(glm::vec3(v))); break;
            case Binding::Kind::Scale: tf.setLocalScale(glm::vec3(v)); break;
            case Binding::Kind::Value:
                if (b.component && !b.component->setAnimatedValue(b.property, v.x))
                    warnOnce("animator on '" + object().name() + "': " + b.track->property + " cannot be animated");
                break;
            case Binding::Kind::Colour:
                if (b.component && !b.component->setAnimatedColor(b.property, v))
                    warnOnce("animator on '" + object().name() + "': " + b.track->property + " cannot be animated");
                break;
        }
    }
}

void Animator::fire(const AnimationEvent& e) {
    SceneObject* holder = e.path.empty() ? &object() : object().findChild(e.path);
    Component* c = holder ? findComponentNamed(*holder, e.component) : nullptr;
    // Scene data binds events to operations by name; a component that is
    // disabled still hears them, as a bound button would.
    if (!c || !c->callOperation(e.operation))
        warnOnce("animator on '" + object().name() + "': event " + e.component + "." + e.operation +
                 " has no receiver");
}

void Animator::onFrame() {
    ensureReady();
    if (!controller || state_.empty()) return;
    // The controller was changed in place since its names were looked up.
    if (!resolvedFor(*controller)) resolve();
    if (stateIndex_ < 0) return;
    // Ready and resolved for this controller from here on (entering a state
    // keeps both), so the clip is found by index alone.
    const auto clipOfState = [this]() -> const AnimationClip* {
        const int32_t clip = clipOfState_[static_cast<size_t>(stateIndex_)];
        return clip < 0 ? nullptr : &controller->clips[static_cast<size_t>(clip)];
    };
    const AnimatorState* s = &controller->states[static_cast<size_t>(stateIndex_)];
    const AnimationClip* clip = clipOfState();
    if (!clip) return;

    const bool unscaled = unscaledTime || controller->unscaledTime;
    const float dt = (unscaled ? time().unscaledDeltaTime() : time().deltaTime()) * std::max(speed, 0.0f) * s->speed;
    std::vector<const AnimationEvent*> fired;
    advance(*clip, dt, fired);
    if (takeTransition()) clip = clipOfState();
    if (clip) applyPose(*clip);
    // Receivers run last: one may set a bool or play a state on this very
    // animator, which then takes effect from the next frame. One may even
    // swap the controller, so the events' owner is held until they are done.
    if (fired.empty()) return;
    const auto keepAlive = controller;
    for (const AnimationEvent* e : fired) fire(*e);
}

void Animator::describe(Fields<Animator>& f) {
    f.field("controller", &Animator::controller);
    f.field("speed", &Animator::speed);
    f.field("unscaledTime", &Animator::unscaledTime);
}

}  // namespace wobble
