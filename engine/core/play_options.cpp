/*
 * Replaces colours by searching a list of packed 24-bit keys, and matches key names against fixed
 * arrows and movable bindings.
 */
#include "engine/core/play_options.h"

#include <glm/common.hpp>

namespace wobble {

uint32_t ColorRemap::key(glm::vec4 c) {
    // Clamping keeps the cast in range; adding 0.5 rounds to nearest, so 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<uint32_t>(glm::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

void ColorRemap::set(glm::vec4 from, glm::vec4 to) {
    const uint32_t k = key(from);
    // Overwriting keeps one entry per key, so apply can stop at its first match.
    for (auto& [have, colour] : pairs_) {
        if (have == k) {
            colour = to;
            return;
        }
    }
    pairs_.emplace_back(k, to);
}

glm::vec4 ColorRemap::apply(glm::vec4 color) const {
    if (pairs_.empty()) return color;
    const uint32_t k = key(color);
    // The result is not looked up again, so two colours can trade places.
    for (const auto& [have, colour] : pairs_)
        if (have == k) return glm::vec4(colour.x, colour.y, colour.z, color.w);
    return color;
}

KeyBindings::Action KeyBindings::actionOf(std::string_view key) const {
    // If two actions share a key, the earlier in enum order wins.
    for (int32_t i = 0; i < Count; ++i)
        if (key == kArrows[i] || key == keys[i]) return static_cast<Action>(i);
    return Count;
}

void KeyBindings::reset() {
    for (int32_t i = 0; i < Count; ++i) keys[i] = kDefaults[i];
}

bool KeyBindings::reserved(std::string_view key) {
    if (key.empty() || key == "escape" || key == "f11") return true;
    for (const char* arrow : kArrows)
        if (key == arrow) return true;
    return false;
}

}  // namespace wobble
