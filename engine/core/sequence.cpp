/*
 * Turns a co_await on a wait into the record that tells the scheduler when to resume the sequence.
 */
#include "engine/core/sequence.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace wobble::detail {

void armWait(SequenceTask& task, SequenceWait::Kind kind, double seconds, std::function<bool()> condition) {
    Time& time = task.scene->engine().time();
    SequenceWait w;
    w.kind = kind;
    w.frame = time.frameCount();
    // Each deadline uses its own clock; NextFrame and Condition leave until at 0.
    if (kind == SequenceWait::Kind::ScaledUntil) w.until = time.time() + seconds;
    if (kind == SequenceWait::Kind::UnscaledUntil) w.until = time.unscaledTime() + seconds;
    w.condition = std::move(condition);
    task.wait = std::move(w);
}

}  // namespace wobble::detail
