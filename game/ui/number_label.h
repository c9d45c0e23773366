#pragma once

// Counters are rewritten into their labels every frame or physics tick from
// the current values; most of those rewrites show the number the label
// already holds. Writing the digits only when they differ keeps the label's
// text exactly what a plain rewrite would leave, at the cost of a compare.

#include <cstdint>

#include "engine/core/ref.h"

namespace wobble {

class Text;

// Shows `value` as plain decimal text (a leading minus when negative).
void showNumber(Text& label, int32_t value);
// The same for a label reference; a missing label is skipped.
void showNumber(const Ref<Text>& label, int32_t value);

}  // namespace wobble
