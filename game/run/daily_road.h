#pragma once

// The daily road: one road a day, the same for every player, with its own
// best score and a ghost of that best run, kept for the last week.
//
// The menu's entry leaves a persistent marker that carries the day's seed
// into the run scene, where the run's own component reseeds the shared
// generator before anything of the road is drawn, records the run and plays
// the ghost of the day's best. Going back to the menu ends daily play and
// gives the generator back the state it had, so the normal runs go on as
// if no daily run had happened.

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>

#include "engine/core/calendar.h"
#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "game/run/ghost_track.h"

namespace wobble {

template <class T>
class Fields;
class Button;
class ButtonManager;
class Prefs;
class SaveFiles;
class Text;

// The same date always gives the same seed; neighbouring dates give
// unrelated ones.
uint64_t dailySeed(const LocalDate& date);
// How many days back a daily best and its ghost are kept (today included).
inline constexpr int32_t kDailyDaysKept = 7;
// The store key of a date's best daily score.
std::string dailyBestKey(const LocalDate& date);
// Forgets the bests and ghosts of days outside the kept week.
void forgetOldDailies(Prefs& prefs, SaveFiles* files, const LocalDate& today);
// The local date through the engine's calendar (the device clock when the
// platform gave none).
LocalDate todayOf(Engine& engine);

// The persistent marker of daily play.
class DailyRoad : public Component {
public:
    LocalDate date;
    uint64_t seed = 0;

    // Called the first time the run scene takes over the generator.
    void keepRandomToRestore(const Random& random);
    void onDestroy() override;
    static void describe(Fields<DailyRoad>& f);

private:
    std::optional<Random> before_;
};

// The main menu's daily road button and its best-of-the-day label.
class DailyRoadEntry : public Component {
public:
    Ref<ButtonManager> buttonManager;
    // Its label carries the day's best once there is one.
    Ref<Button> entry;

    void playDailyRoad();
    void onStart() override;
    static void describe(Fields<DailyRoadEntry>& f);
};

// In the run scene: the daily run's seed, its recording, its ghost and the
// HUD's gap to it. Does nothing in a normal run.
class DailyRun : public Component {
public:
    Ref<SceneObject> player;
    Ref<SceneObject> ghost;
    Ref<Text> gapLabel;

    bool daily() const { return daily_; }
    bool hasGhost() const { return ghostTrack_.has_value(); }
    // Physics steps since the run scene began.
    int64_t step() const { return step_; }
    const GhostTrack& recording() const { return recording_; }
    // The HUD text for the player at z against the ghost at ghostZ.
    static std::string gapText(float z, float ghostZ);

    void onCreate() override;
    void onPhysics() override;
    void onFrame() override;
    void onDestroy() override;
    static void describe(Fields<DailyRun>& f);

private:
    void recordInput();
    // Keeps the run as the day's best when it beat it; once a run.
    void finishRun();

    bool daily_ = false;
    bool finished_ = false;
    LocalDate date_;
    int32_t bestBefore_ = 0;
    int64_t step_ = 0;
    int64_t frame_ = 0;
    float furthest_ = 0.0f;
    GhostTrack recording_;
    std::optional<GhostTrack> ghostTrack_;
    glm::vec2 lastMouse_{0.0f};
};

}  // namespace wobble
