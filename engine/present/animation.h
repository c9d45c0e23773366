#pragma once

// Animators: bool parameters, named states playing keyframe clips,
// transitions on parameters, and events that call bound operations.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

// A clip animates properties of the animator's object or a child ("path"):
// "position", "rotation" (Euler degrees), "scale", or a component property
// "<Type>.<property>" (e.g. "MeshRenderer.color", "Image.alpha",
// "RenderSettings.bend"). Keys are linearly interpolated.
struct AnimationKey {
    float time = 0.0f;
    glm::vec4 value{0.0f};
};
struct AnimationTrack {
    std::string path;      // child path from the animator's object, "" = self
    std::string property;
    std::vector<AnimationKey> keys;
    // Component properties take either one number or a colour (four).
    bool isColor = false;

    glm::vec4 sample(float time) const;
};
struct AnimationEvent {
    float time = 0.0f;
    std::string component;  // type name on the animator's object
    std::string operation;
    std::string path;       // child path holding that component, "" = self
};
struct AnimationClip {
    std::string name;
    float length = 1.0f;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;
};

struct AnimatorTransition {
    std::string from;        // "" or "*" = any state
    std::string to;
    std::string parameter;   // bool parameter
    bool value = true;       // transition when parameter == value
    bool afterEnd = false;   // or: when the state's clip has ended
};
struct AnimatorState {
    std::string name;
    std::string clip;
    float speed = 1.0f;
};
// Shared by name (an asset): states, clips, transitions, parameters.
struct AnimatorController {
    std::string name;
    std::string defaultState;
    std::vector<AnimatorState> states;
    std::vector<AnimationClip> clips;
    std::vector<AnimatorTransition> transitions;
    std::map<std::string, bool> parameters;  // defaults
    // Animators using it run on unscaled time (UI that animates in the pause).
    bool unscaledTime = false;

    const AnimatorState* findState(const std::string& name) const;
    const AnimationClip* findClip(const std::string& name) const;
};

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    std::shared_ptr<AnimatorController> controller;
    float speed = 1.0f;
    // Unscaled animators keep playing while the game is paused (UI).
    bool unscaledTime = false;

    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    // Plays a named state from a normalised time (0..1).
    void play(const std::string& state, float normalizedTime = 0.0f);
    const std::string& currentState() const { return state_; }
    float normalizedTime() const;

    void onStart() override;
    void onEnable() override;
    void onFrame() override;
    void onDisable() override;
    static void describe(Fields<Animator>& f);

private:
    struct Binding;
    void ensureReady();
    void enter(const AnimatorState& state, float time);
    const AnimationClip* currentClip() const;
    void advance(const AnimationClip& clip, float dt, std::vector<const AnimationEvent*>& fired);
    bool takeTransition();
    void applyPose(const AnimationClip& clip);
    void fire(const AnimationEvent& e);
    void warnOnce(const std::string& text);

    // The controller's names looked up once, not every frame: the index of
    // each state's clip, and each transition by state indices and the
    // parameter value it reads.
    struct ResolvedTransition {
        int32_t from = -1;  // -1: any state; -2: a state it does not have
        int32_t to = -1;
        const bool* parameter = nullptr;  // into params_; null: read by name
        const AnimatorTransition* source = nullptr;
    };
    void resolve();
    bool resolvedFor(const AnimatorController& c) const;
    int32_t stateIndexOf(const std::string& name) const;

    std::map<std::string, bool> params_;
    std::string state_;
    int32_t stateIndex_ = -1;  // of state_ in the controller's states
    std::vector<int32_t> clipOfState_;
    std::vector<ResolvedTransition> transitions_;
    // For each state, the transitions that may leave it, in their declared
    // order (the first that holds wins): the ones from another state, from
    // a state it does not have, into a state it lacks, or from any state
    // back into this one can never be taken there, and most animators rest
    // in a state that only one or two transitions leave.
    std::vector<const ResolvedTransition*> leaving_;
    std::vector<size_t> leavingFrom_;  // per state, where its run in leaving_ starts; one more at the end
    size_t resolvedClips_ = 0;
    float stateTime_ = 0.0f;
    const AnimatorController* readyFor_ = nullptr;
    bool fresh_ = false;        // entered and not yet advanced
    bool ended_ = false;        // a clip that does not loop reached its end
    bool rewindOnEnable_ = false;
    std::vector<Binding> bindings_;
    bool bindingsValid_ = false;
    std::vector<std::string> warned_;
};

}  // namespace wobble
