#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

namespace wobble {

class Engine;
class InputFeed;
struct RoadDecision;
struct RoadView;

// The autoplay's use of the power-ups and the revive, as a player would
// use them from what the screen shows: a double tap raises a shield when
// the road ahead leaves no way past, and the revive button is pressed when
// a run ends with jellies to spare. It only ever feeds input.
class PowerUpPlay {
public:
    // A blocking obstacle this close in the lane being taken (seconds at
    // the current speed) cannot be dodged any more.
    static constexpr float kNoWayOutSeconds = 0.3f;
    // Someone looking at the revive card needs a moment to press it.
    static constexpr double kReviveReadSeconds = 1.0;
    // Nobody plays a long run without a slip. With lapses on (soak runs),
    // from kFirstLapseAt of game time on it stops watching the road for a
    // while every kLapseEvery, counted again from each revive offer, so a
    // long session reaches revives, game overs and the menu between runs.
    // Off by default, so autoplay measures the road.
    static constexpr double kFirstLapseAt = 150.0;
    static constexpr double kLapseEvery = 30.0;
    static constexpr double kLapseSeconds = 4.0;

    PowerUpPlay(Engine& engine, bool lapses);

    // Every frame, before anything else of the autoplay. True while a tap or
    // a press of its own is under way: the frame's input is then its own.
    // Without lookAround the revive offer is not looked for (the run is
    // going on); taps and presses under way and lapses go on.
    bool beforeFrame(bool lookAround = true);
    // After the lane planner decided: raises a shield if the decision still
    // runs into something. True when it started doing so.
    bool afterDecision(const RoadView& view, const RoadDecision& decision);

    int32_t shieldTaps() const { return shieldTaps_; }
    int32_t revivePresses() const { return revivePresses_; }

private:
    bool reviveOfferStep();
    bool lookingAway();
    bool shieldUp() const;
    int32_t storedInt(const char* key) const;
    glm::vec2 tapPoint() const;
    void stepTap(InputFeed& feed);

    Engine& engine_;
    int tapFrame_ = -1;    // frame of the double tap in progress
    int pressFrame_ = -1;  // frame of the button press in progress
    glm::vec2 pressAt_{0.0f};
    double offerSeenAt_ = -1.0;
    bool offerAnswered_ = false;
    double nextLapseAt_ = kFirstLapseAt;
    double lapseEndsAt_ = -1.0;
    bool lapses_ = false;
    int32_t shieldTaps_ = 0;
    int32_t revivePresses_ = 0;
};

}  // namespace wobble
