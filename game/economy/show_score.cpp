/*
 * Animates numbers from their shown value up or down to a target in physics-step increments.
 * ShowScore restarts from 0 on each enabling, counts while its timed sequence keeps the window
 * open, and then writes the exact figures; lerpScore counts without a window. Both take their
 * steps from countToward().
 */
#include "game/economy/show_score.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/counters.h"
#include "game/economy/stored_keys.h"
#include "game/ui/number_label.h"

namespace wobble {

// From 0 toward 1000 with t = 0.05 the first step is 50; from 990 the share is 0.5, which rounds
// up to 1. The gap is taken in 64 bits because the difference of two int32 values may not fit in
// 32.
int32_t countToward(int32_t shown, int32_t target, float t) {
    const int64_t gap = static_cast<int64_t>(target) - static_cast<int64_t>(shown);
    if (gap == 0) return target;
    const int64_t distance = gap < 0 ? -gap : gap;
    // Single precision, so a step such as 5 % of 1000 is exactly 50 and not
    // 51 through the double value of 0.05f.
    const float part = std::ceil(static_cast<float>(distance) * std::clamp(t, 0.0f, 1.0f));
    // The upper bound matters for large gaps: 16777219 becomes 16777220 as a float, which at t = 1
    // would overshoot the target.
    const int64_t step = std::clamp<int64_t>(static_cast<int64_t>(part), 1, distance);
    return static_cast<int32_t>(static_cast<int64_t>(shown) + (gap < 0 ? -step : step));
}

namespace {
// Turns a rate per second into the fraction for one step: 2.5 with a step of 0.02 s gives 0.05.
float countingRate(const Time& time, float perSecond) {
    return std::clamp(perSecond * time.physicsStep(), 0.0f, 1.0f);
}
}  // namespace

void ShowScore::describe(Fields<ShowScore>& f) {
    f.field("score", &ShowScore::score);
    f.field("coins", &ShowScore::coins);
    f.field("scoreText", &ShowScore::scoreText);
    f.field("coinsText", &ShowScore::coinsText);
}

void ShowScore::onEnable() {
    // A panel shown again counts again from 0; the previous window must not
    // close the new one early.
    if (window_) stopSequence(window_);
    shownScore_ = 0;
    shownCoins_ = 0;
    window_ = startSequence(showScore());
    log().info("called");
}

Sequence ShowScore::showScore() {
    lerp = true;
    co_await waitSeconds(kWindowSeconds);
    lerp = false;
    // However far the count got, the panel ends on the true figures.
    shownScore_ = targetScore();
    shownCoins_ = targetCoins();
    write();
}

int32_t ShowScore::targetScore() const { return score ? score->scoreGain : 0; }

int32_t ShowScore::targetCoins() const { return coins ? coins->coinsGained : 0; }

// The targets are read again on each step, so a figure that still changes during the window is
// followed.
void ShowScore::onPhysics() {
    if (!lerp) return;
    const float t = countingRate(time(), kRatePerSecond);
    shownScore_ = countToward(shownScore_, targetScore(), t);
    shownCoins_ = countToward(shownCoins_, targetCoins(), t);
    write();
}

void ShowScore::write() {
    showNumber(scoreText, shownScore_);
    showNumber(coinsText, shownCoins_);
}

void lerpScore::describe(Fields<lerpScore>& f) {
    f.field("lerp", &lerpScore::lerp);
    f.field("score", &lerpScore::score);
    f.operation("lerpScoreNow", &lerpScore::lerpScoreNow);
}

// Counting waits for lerpScoreNow(), whatever value the field was given before the start step.
void lerpScore::onStart() { lerp = false; }

void lerpScore::lerpScoreNow() { lerp = true; }

// The flag stays set after the target is reached, so a later change of score is counted toward as
// well, from the value already shown.
void lerpScore::onPhysics() {
    if (!lerp) return;
    privateScore = countToward(privateScore, score, countingRate(time(), ShowScore::kRatePerSecond));
}

}  // namespace wobble
