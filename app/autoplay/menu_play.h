#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <string_view>

namespace wobble {

class Button;
class Engine;

// The autoplay's hands outside a run: it accepts the privacy consent,
// presses play, leaves the game over screen for the menu or the shop, claims
// the free coins and buys an upgrade whenever the coins shown cover its
// price. Like the run's autoplay it only reads what is on screen (buttons
// and labels by their names) and answers with clicks through the input feed.
class MenuPlay {
public:
    explicit MenuPlay(Engine& engine) : engine_(engine) {}
    // Once per frame before the run's autoplay; true when this frame's input
    // was the menu's (the run's autoplay then sends nothing).
    // Without lookAround it only finishes a click under way and looks for
    // no menu: the run is going on.
    bool beforeFrame(bool lookAround = true);

private:
    Button* visible(std::string_view name) const;
    int32_t number(std::string_view label) const;
    bool click(std::string_view name);
    bool inShop();
    bool atGameOver();

    Engine& engine_;
    bool releasePending_ = false;
    glm::vec2 at_{0.0f};
    int32_t waitFrames_ = 0;
    int32_t gameOvers_ = 0;
    bool shopSeenThisVisit_ = false;
};

}  // namespace wobble
