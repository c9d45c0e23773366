#pragma once

// The game over panel's score and coin numbers, which count up from 0 to the
// run's figures while the panel is up.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Text;
class ScoreSystem;
class CoinsSystem;

// One counting step from `shown` toward `target`: the fraction t of what is
// left, but always at least 1, so the count eases out and still lands on the
// target exactly instead of creeping toward it forever.
int32_t countToward(int32_t shown, int32_t target, float t);

// Each enabling opens a 10 s window of scaled time in which every physics
// tick moves both numbers a step toward the run's score and coins; when the
// window closes the labels hold the exact figures.
class ShowScore : public Component {
public:
    static constexpr float kWindowSeconds = 10.0f;
    // Fraction of the remaining distance per second of physics steps.
    static constexpr float kRatePerSecond = 2.5f;

    Ref<ScoreSystem> score;
    Ref<CoinsSystem> coins;
    Ref<Text> scoreText;
    Ref<Text> coinsText;

    bool counting() const { return lerp; }

    void onEnable() override;
    void onPhysics() override;
    static void describe(Fields<ShowScore>& f);

private:
    Sequence showScore();
    int32_t targetScore() const;
    int32_t targetCoins() const;
    void write();

    // The window is open. Its start value comes from the constructor, not
    // from the start step: the start step runs after the first enabling, and
    // clearing the flag there would shut the first window before it showed
    // anything.
    bool lerp = false;
    int32_t shownScore_ = 0;
    int32_t shownCoins_ = 0;
    SequenceId window_;
};

// A score that counts toward `score` once lerpScoreNow() was called.
class lerpScore : public Component {
public:
    bool lerp = false;
    int32_t score = 0;

    void lerpScoreNow();
    int32_t shown() const { return privateScore; }

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<lerpScore>& f);

private:
    int32_t privateScore = 0;
};

}  // namespace wobble
