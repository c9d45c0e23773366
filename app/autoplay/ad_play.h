#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

namespace wobble {

class Engine;

// The autoplay's use of the video revive: when a death opens the revive
// offer and a rewarded video is loaded at either ad service, it presses the
// video revive button, as a player who likes free revives would. It only
// ever feeds input; the video then runs as the ad settings say.
class AdPlay {
public:
    // Someone looking at the revive card needs a moment to press it.
    static constexpr double kReadSeconds = 0.5;

    explicit AdPlay(Engine& engine);

    // Every frame, before anything else of the autoplay. True while its own
    // press is under way: the frame's input is then its own.
    // Without lookAround it only finishes a press under way: the offer is
    // not looked for (the run is going on, so there is none).
    bool beforeFrame(bool lookAround = true);

    int32_t videoRevivePresses() const { return presses_; }

private:
    bool videoLoaded() const;
    bool pressVideoRevive();

    Engine& engine_;
    int pressFrame_ = -1;
    glm::vec2 pressAt_{0.0f};
    double offerSeenAt_ = -1.0;
    bool offerAnswered_ = false;
    int32_t presses_ = 0;
};

}  // namespace wobble
