/*
 * Turns the local date into a seed and carries it from the menu into the run on a marker object
 * that survives the scene load. DailyRun looks for that marker in onCreate; without one its other
 * callbacks do nothing. Otherwise it reseeds the shared generator, records positions per physics
 * step and input per frame, and moves the ghost by the same step count. finishRun, reached on game
 * over or when the component is destroyed, stores the score and recording if the day's best was
 * beaten.
 */
#include "game/run/daily_road.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/storage/prefs_store.h"
#include "engine/storage/save_files.h"
#include "game/economy/stored_keys.h"
#include "game/run/game_manager.h"
#include "game/ui/menus.h"

namespace wobble {

namespace {
constexpr const char* kDailyBestPrefix = "DailyBest.";

// splitmix64: every bit of the day number reaches every bit of the seed.
uint64_t mix(uint64_t z) {
    // The first addition keeps day 0 from mapping to seed 0. Each step can be inverted in wrapping
    // 64-bit arithmetic, so two different day numbers cannot give the same seed.
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string xy(glm::vec2 p) { return decimalFloat(p.x) + ' ' + decimalFloat(p.y); }
}  // namespace

uint64_t dailySeed(const LocalDate& date) { return mix(static_cast<uint64_t>(date.dayNumber())); }

std::string dailyBestKey(const LocalDate& date) { return kDailyBestPrefix + date.text(); }

void forgetOldDailies(Prefs& prefs, SaveFiles* files, const LocalDate& today) {
    const int64_t todayNumber = today.dayNumber();
    // With today as day 100, day 94 is 6 days old and kept, while day 93 is 7 days old and
    // dropped. Text that does not parse as a date is dropped too.
    auto kept = [&](std::string_view dateText) {
        const auto date = LocalDate::parse(dateText);
        // Dates ahead of today (a clock set back) are kept: they are not old.
        return date && todayNumber - date->dayNumber() < kDailyDaysKept;
    };
    const std::string prefix = kDailyBestPrefix;
    // Keys are gathered first and deleted afterwards, so the store does not change while its
    // entries are being walked.
    std::vector<std::string> stale;
    for (const auto& entry : prefs.all())
        if (entry.first.compare(0, prefix.size(), prefix) == 0 && !kept(entry.first.substr(prefix.size())))
            stale.push_back(entry.first);
    for (const auto& key : stale) prefs.deleteKey(key);
    if (!files) return;
    for (const auto& name : files->list()) {
        // "ghost-YYYY-MM-DD.txt"
        if (name.size() != 20 || name.compare(0, 6, "ghost-") != 0 || name.compare(16, 4, ".txt") != 0) continue;
        if (!kept(name.substr(6, 10))) files->remove(name);
    }
}

LocalDate todayOf(Engine& engine) {
    if (const Calendar* calendar = engine.services().get<Calendar>()) return calendar->today();
    return SystemCalendar().today();
}

void DailyRoad::describe(Fields<DailyRoad>&) {}

void DailyRoad::keepRandomToRestore(const Random& random) {
    // The marker outlives a reload of the run scene, and by then the generator holds a daily
    // state. Keeping just the first copy preserves the state from before daily play.
    if (!before_) before_ = random;
}

void DailyRoad::onDestroy() {
    if (before_) engine().random() = *before_;
}

void DailyRoadEntry::describe(Fields<DailyRoadEntry>& f) {
    f.field("buttonManager", &DailyRoadEntry::buttonManager);
    f.field("entry", &DailyRoadEntry::entry);
    f.operation("playDailyRoad", &DailyRoadEntry::playDailyRoad);
}

void DailyRoadEntry::onStart() {
    // Back in the menu, daily play is over until the button is pressed again.
    for (DailyRoad* marker : scene().findComponents<DailyRoad>()) scene().destroy(marker->object());
    const LocalDate today = todayOf(engine());
    forgetOldDailies(prefs(), engine().services().get<SaveFiles>(), today);
    if (!entry) return;
    const int32_t best = prefs().getInt(dailyBestKey(today), 0);
    if (best > 0) entry->label = "Daily Road (best " + decimal(best) + ")";
}

void DailyRoadEntry::playDailyRoad() {
    if (scene().findComponent<DailyRoad>()) return;  // a second tap while loading
    SceneObject& marker = scene().createObject("Daily Road");
    auto* road = marker.addComponent<DailyRoad>();
    // Date and seed are fixed here, before the run loads, because DailyRun::onCreate reads them
    // from the marker. A run that goes past midnight therefore still counts for the day it was
    // started.
    road->date = todayOf(engine());
    road->seed = dailySeed(road->date);
    scene().dontDestroyOnLoad(marker);
    engine().events().emit("dailyRoad", {{"date", road->date.text()}, {"seed", road->seed}});
    if (buttonManager) buttonManager->LoadLeve();
}

void DailyRun::describe(Fields<DailyRun>& f) {
    f.field("player", &DailyRun::player);
    f.field("ghost", &DailyRun::ghost);
    f.field("gapLabel", &DailyRun::gapLabel);
}

std::string DailyRun::gapText(float z, float ghostZ) {
    // Truncation is toward zero: 2.7 gives "+2 m ahead", and -0.9 gives 0 and reads as level. A
    // negative number brings its own minus sign, so only the plus is inserted.
    const int32_t gap = truncateToInt32(z - ghostZ);
    std::string text = decimal(gap);
    if (gap > 0) return text.insert(0, 1, '+').append(" m ahead");
    if (gap < 0) return text.append(" m behind");
    return "level with your best";
}

void DailyRun::onCreate() {
    DailyRoad* road = scene().findComponent<DailyRoad>();
    daily_ = road != nullptr;
    if (ghost) ghost->setActive(false);
    if (gapLabel) gapLabel->object().setActive(false);
    if (!daily_) return;
    // Every object of the scene exists now and none has drawn yet (nothing
    // draws before it is enabled), so the whole road comes from this seed.
    road->keepRandomToRestore(random());
    random().setSeed(road->seed);
    date_ = road->date;
    bestBefore_ = prefs().getInt(dailyBestKey(date_), 0);
    recording_.date = date_.text();
    recording_.seed = road->seed;
    // Only a ghost of this very road: the seed says it is.
    if (SaveFiles* files = engine().services().get<SaveFiles>()) {
        if (auto text = files->read(GhostTrack::fileName(recording_.date))) {
            // A missing file passes silently, while a damaged one is logged. An empty track is
            // refused because front() below and size() - 1 in onFrame need at least one position.
            auto track = GhostTrack::parse(*text);
            if (!track) log().warning("the ghost of " + recording_.date + " is damaged and is not shown");
            else if (track->seed == road->seed && track->date == recording_.date && !track->positions.empty())
                ghostTrack_ = std::move(track);
        }
    }
    if (ghostTrack_ && ghost) {
        ghost->setActive(true);
        ghost->transform().setPosition(ghostTrack_->positions.front());
    }
    if (ghostTrack_ && gapLabel) gapLabel->object().setActive(true);
}

void DailyRun::onPhysics() {
    if (!daily_ || finished_) return;
    if (player) {
        const glm::vec3 p = player->transform().position();
        recording_.positions.push_back(p);
        furthest_ = std::max(furthest_, p.z);
    }
    if (ghostTrack_ && ghost) {
        const auto& track = ghostTrack_->positions;
        // The best run's jelly is gone once its run ended: the ghost leaves.
        if (static_cast<size_t>(step_) < track.size()) ghost->transform().setPosition(track[static_cast<size_t>(step_)]);
        else ghost->setActive(false);
    }
    // Advanced after the ghost is placed, so step n shows position n of the track and the first
    // step shows position 0.
    ++step_;
}

void DailyRun::recordInput() {
    const Input& in = input();
    // Entries are a frame number, a two-letter code and the details, such as "12 kd space".
    const std::string f = std::to_string(frame_) + ' ';
    if (in.mouseButtonDown(0)) recording_.inputs.push_back(f + "md " + xy(in.mousePosition()));
    else if (in.mouseButton(0) && in.mousePosition() != lastMouse_)
        recording_.inputs.push_back(f + "mm " + xy(in.mousePosition()));
    // Tested apart from the press above, since a button can go down and up within one frame.
    if (in.mouseButtonUp(0)) recording_.inputs.push_back(f + "mu " + xy(in.mousePosition()));
    lastMouse_ = in.mousePosition();
    for (const std::string& key : in.keysDownThisFrame()) recording_.inputs.push_back(f + "kd " + key);
    for (const Touch& t : in.touches()) {
        const char* what = t.phase == TouchPhase::Began                                       ? "td "
                           : t.phase == TouchPhase::Moved                                     ? "tm "
                           : t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled ? "tu "
                                                                                              : nullptr;
        if (what) recording_.inputs.push_back(f + what + std::to_string(t.fingerId) + ' ' + xy(t.position));
    }
}

void DailyRun::onFrame() {
    if (!daily_ || finished_) return;
    // Comes before the game-over test, so input from the run's last frame is recorded too; the
    // first frame is number 0.
    recordInput();
    ++frame_;
    const GameManager* run = engine().services().get<GameManager>();
    if (run && run->phase() == GameManager::Phase::GameOver) {
        finishRun();
        return;
    }
    if (ghostTrack_ && gapLabel && player) {
        const auto& track = ghostTrack_->positions;
        // step_ already points past the ghost's latest position, hence the - 1, held at 0 before
        // the first physics step. Beyond the end the last position is used: with 100 positions and
        // step_ at 150, the index is 99.
        const size_t at = std::min(static_cast<size_t>(std::max<int64_t>(step_ - 1, 0)), track.size() - 1);
        gapLabel->setText(gapText(player->transform().position().z, track[at].z));
    }
}

void DailyRun::onDestroy() {
    // Leaving the run from the pause menu ends it as well.
    if (daily_) finishRun();
}

void DailyRun::finishRun() {
    if (finished_) return;
    finished_ = true;
    // furthest_ starts at 0 and does not fall when the jelly moves back. A distance of 57.9 scores
    // 57, and a first run that scores 0 is not stored, as 0 does not beat the default best of 0.
    recording_.score = truncateToInt32(furthest_);
    if (recording_.score <= bestBefore_) return;
    // Strictly better only: equalling the day's best keeps the older ghost.
    prefs().setInt(dailyBestKey(date_), recording_.score);
    SaveFiles* files = engine().services().get<SaveFiles>();
    // The score is already stored by now, so a failed write loses just the ghost. The event
    // reports this in ghostSaved, which is also false when there is no SaveFiles service.
    const bool saved = files && files->write(GhostTrack::fileName(recording_.date), recording_.serialize());
    if (files && !saved) log().warning("the ghost of " + recording_.date + " could not be saved");
    engine().events().emit("dailyBest", {{"date", recording_.date}, {"score", recording_.score}, {"ghostSaved", saved}});
}

}  // namespace wobble
