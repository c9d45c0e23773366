/*
 * Adds up scaled frame time for the run, and separately shows a three-second count by having each
 * step schedule the next.
 */
#include "game/run/clock.h"

#include "engine/core/engine.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"

namespace wobble {

// The field `time` hides Component::time(), hence the engine's clock here.
void Clock::onFrame() { time += engine().time().deltaTime(); }

void StartCount::describe(Fields<StartCount>& f) { f.field("counter", &StartCount::counter); }

void StartCount::onStart() {
    invoke([this] { startCount(); }, 0.0f);
}

void StartCount::show(const char* text) {
    if (counter) counter->setText(text);
}

void StartCount::startCount() {
    show("3");
    invoke([this] { two(); }, 1.0f);
}

void StartCount::two() {
    show("2");
    invoke([this] { three(); }, 1.0f);
}

// The third step of the chain, not the number shown; one second later Go empties the text and
// schedules nothing more.
void StartCount::three() {
    show("1");
    invoke([this] { Go(); }, 1.0f);
}

void StartCount::Go() { show(""); }

}  // namespace wobble
