/*
 * Gives a component its access to the engine and to timed work. Services are reached through the
 * owning object's scene, and sequences and delayed calls are handed to that scene with this
 * component as their owner, so they can be stopped or cancelled per component.
 */
#include "engine/core/component.h"

#include "engine/core/component_types.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace wobble {

// Before creation only the flag is stored; the scene hears of real changes on a created, attached
// component.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (object_ && created_) object_->scene().componentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

// Needs an attached object: object_ is not checked here, and the accessors below all pass through
// it.
Scene& Component::scene() const { return object_->scene(); }
Engine& Component::engine() const { return object_->scene().engine(); }
Time& Component::time() const { return engine().time(); }
Input& Component::input() const { return engine().input(); }
Random& Component::random() const { return engine().random(); }
Log& Component::log() const { return engine().log(); }
Prefs& Component::prefs() const { return engine().prefs(); }

SequenceId Component::startSequence(Sequence sequence) { return scene().startSequence(*this, std::move(sequence)); }
void Component::stopSequence(SequenceId id) { scene().stopSequence(id); }
void Component::stopAllSequences() { scene().stopSequencesOf(*this); }

void Component::invoke(std::function<void()> fn, float seconds) {
    scene().addDelayedCall(*this, std::move(fn), seconds, -1.0f);
}

void Component::invokeRepeating(std::function<void()> fn, float delay, float interval) {
    // invoke() passes -1 as its interval, so a negative one is raised to 0 here to stay distinct:
    // -2 becomes 0.
    scene().addDelayedCall(*this, std::move(fn), delay, interval > 0.0f ? interval : 0.0f);
}

void Component::invoke(std::string_view operation, float seconds) {
    // The call outlives the caller's string_view, so the name is copied.
    std::string op(operation);
    Ref<Component> self(this);
    invoke(
        [self, op] {
            if (self) self->callOperation(op);
        },
        seconds);
}

void Component::cancelInvoke() { scene().cancelDelayedCallsOf(*this); }
bool Component::isInvoking() const { return scene().hasDelayedCalls(*this); }

bool Component::callOperation(std::string_view operation) {
    const ComponentTypes* types = ComponentTypes::installed();
    return types && types->callOperation(typeName_, operation, *this);
}

}  // namespace wobble
