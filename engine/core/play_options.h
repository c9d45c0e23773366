#pragma once

// What the player chose about how the game looks and is played, as the
// engine needs it: the game reads its stored options and sets these; the
// camera shake, the renderer and the keyboard front end obey them.

#include <cstdint>
#include <glm/vec4.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wobble {

// Swaps chosen colours for others at draw time (exact match, compared at
// 8 bits a channel so a colour parsed from "#RRGGBB" always matches).
class ColorRemap {
public:
    void set(glm::vec4 from, glm::vec4 to);
    void clear() { pairs_.clear(); }
    bool empty() const { return pairs_.empty(); }
    // The colour to draw for a material colour; alpha is kept.
    glm::vec4 apply(glm::vec4 color) const;

private:
    static uint32_t key(glm::vec4 c);
    std::vector<std::pair<uint32_t, glm::vec4>> pairs_;
};

// The keyboard's drag keys. Each action has one key the player may move;
// the arrow keys always work as well, so no choice can lock a player out.
struct KeyBindings {
    enum Action : int32_t { Left, Right, Up, Down, Count };
    static constexpr const char* kDefaults[Count] = {"a", "d", "w", "s"};
    static constexpr const char* kArrows[Count] = {"left", "right", "up", "down"};

    std::string keys[Count] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]};

    // The action a key stands for, or Count.
    Action actionOf(std::string_view key) const;
    void reset();
    // A key that cannot be bound: Escape is the Back key and the arrows are
    // fixed; the fullscreen key belongs to the window.
    static bool reserved(std::string_view key);
};

struct PlayOptions {
    // No camera shake, no world bend (the game also hides its blur overlay).
    bool reducedMotion = false;
    ColorRemap palette;
    KeyBindings keys;
};

}  // namespace wobble
