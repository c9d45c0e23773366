#pragma once

// The one catalogue of what the game keeps in the preferences store: each
// key with its single type and the value it reads as when absent. Every
// component goes through these constants so a key is never spelled twice and
// never read with the wrong type or default.
//
// Every change is written at once, and every read sees the last write, so a
// value written anywhere is seen by the next read in the same frame, another
// scene or the next launch. The readers below that keep a value between
// frames hold to that: they read again whenever the store says the key
// changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/prefs_store.h"

namespace wobble {

template <class T>
struct StoredKey {
    const char* name;
    T absent;
};

namespace keys {

// Coin balance; whole coins, purchases check the price first.
inline constexpr StoredKey<int32_t> Coins{"Coins", 0};
// Jelly balance; jellies pay for revives.
inline constexpr StoredKey<int32_t> Jellies{"Jellies", 0};
// Shields in stock.
inline constexpr StoredKey<int32_t> ShieldCount{"ShieldCount", 0};
// Magnet duration in seconds: 5 to 30 in steps of 5.
inline constexpr StoredKey<float> Magnet{"Magnet", 5.0f};
// Booster upgrade level, a whole number 1 to 6 kept as a float.
inline constexpr StoredKey<float> BoosterUpgrades{"BoosterUpgrades", 0.0f};
// Further extra coins per booster flight line; nothing in the game writes it.
inline constexpr StoredKey<int32_t> BoosterSum{"BoosterSum", 0};
// Best run score.
inline constexpr StoredKey<int32_t> Score{"Score", 0};
// How many score counters were ever created; 0 or less gates the best-score reset.
inline constexpr StoredKey<int32_t> FirstTimeLogin{"FirstTimeLogin", 0};
// 1 once the first-start stock of shields and jellies was granted.
inline constexpr StoredKey<int32_t> firstTime{"firstTime", 0};
// 1 after the player accepted the privacy policy.
inline constexpr StoredKey<int32_t> FirstTimePP{"FirstTimePP", 0};
// Play-time reward in seconds of play, paid as one coin per whole second.
inline constexpr StoredKey<float> PlayTime{"PlayTime", 0.0f};
// When an hourly reward last started, "yyyy/MM/dd HH:mm:ss".
inline constexpr StoredKey<std::string_view> date_time{"date_time", ""};
// Volumes 0..1 in steps of 0.1. Absent they play (and light their
// indicators) at full volume...
inline constexpr StoredKey<float> MusicVolume{"MusicVolume", 1.0f};
inline constexpr StoredKey<float> SFXVolume{"SFXVolume", 1.0f};
// ...but the step buttons read an absent volume as silence, so the first
// press on a fresh install is "up from 0" and a first "down" does nothing.
inline constexpr float kVolumeStepAbsent = 0.0f;
// The settings panel's options, 1 on and 0 (or absent) off.
inline constexpr StoredKey<int32_t> ReducedMotion{"ReducedMotion", 0};
inline constexpr StoredKey<int32_t> ColourBlindPalette{"ColourBlindPalette", 0};
inline constexpr StoredKey<int32_t> LargeHudText{"LargeHudText", 0};
inline constexpr StoredKey<int32_t> LeftHanded{"LeftHanded", 0};
// The keyboard's drag keys by action; absent (or not a key one may bind)
// means the default a, d, w, s.
inline constexpr StoredKey<std::string_view> KeyLeft{"KeyLeft", "a"};
inline constexpr StoredKey<std::string_view> KeyRight{"KeyRight", "d"};
inline constexpr StoredKey<std::string_view> KeyJump{"KeyJump", "w"};
inline constexpr StoredKey<std::string_view> KeyDrop{"KeyDrop", "s"};
// The daily road's best score of a date is kept under "DailyBest.YYYY-MM-DD"
// (int) for the last seven days.

}  // namespace keys

int32_t readStored(const Prefs& prefs, const StoredKey<int32_t>& key);
float readStored(const Prefs& prefs, const StoredKey<float>& key);
std::string readStored(const Prefs& prefs, const StoredKey<std::string_view>& key);
// For the few readers whose own rule gives another absent value.
float readStored(const Prefs& prefs, const StoredKey<float>& key, float absent);

void writeStored(Prefs& prefs, const StoredKey<int32_t>& key, int32_t value);
void writeStored(Prefs& prefs, const StoredKey<float>& key, float value);
void writeStored(Prefs& prefs, const StoredKey<std::string_view>& key, std::string_view value);

template <class T>
void eraseStored(Prefs& prefs, const StoredKey<T>& key) {
    prefs.deleteKey(key.name);
}

// Read, add, write in one step; returns what is stored now. The sum stops at
// the int32 bounds instead of wrapping, so a balance never flips sign.
int32_t addStored(Prefs& prefs, const StoredKey<int32_t>& key, int32_t delta);

// One stored key as a component keeps it between frames: read again only
// when the store's count for the key moved, the store is another one, or it
// keeps no counts. A label that shows a balance every frame then costs a
// compare while the balance holds, and still shows a change at once.
template <class T>
class KeptStored {
public:
    using Value = decltype(readStored(std::declval<const Prefs&>(), std::declval<const StoredKey<T>&>()));

    explicit KeptStored(const StoredKey<T>& key) : key_(key) {}

    const Value& read(const Prefs& prefs) {
        if (&prefs != store_ || prefs.serial() != serial_) {
            store_ = &prefs;
            serial_ = prefs.serial();
            counter_ = prefs.changeCounter(key_.name);
            known_ = false;
        }
        if (known_ && *counter_ == seen_) return value_;
        value_ = readStored(prefs, key_);
        known_ = counter_ != nullptr;
        if (known_) seen_ = *counter_;
        return value_;
    }

private:
    StoredKey<T> key_;
    const Prefs* store_ = nullptr;
    uint64_t serial_ = 0;
    const uint64_t* counter_ = nullptr;
    uint64_t seen_ = 0;
    bool known_ = false;
    Value value_{};
};

// Whether any of a few stored keys changed since it was last asked: true on
// the first call, for another store or one that keeps no counts, and
// whenever the count of one of the keys moved in between.
class StoredChanges {
public:
    explicit StoredChanges(std::vector<const char*> names) : names_(std::move(names)) {}
    bool changed(const Prefs& prefs);

private:
    std::vector<const char*> names_;
    const Prefs* store_ = nullptr;
    uint64_t serial_ = 0;
    std::vector<const uint64_t*> counters_;
    std::vector<uint64_t> seen_;
    bool known_ = false;
};

// The balances no play can take below 0 (Coins, Jellies, ShieldCount; the
// game spends only what it has). A negative one in the store was edited or
// damaged: it is set to 0, and the warning saying so is returned, one a key.
std::vector<std::string> clampNegativeBalances(Prefs& prefs);

// int32 + int32 held at the int32 bounds.
int32_t saturatingAdd(int32_t a, int32_t b);
// A float truncated toward zero, held at the int32 bounds (NaN gives 0):
// a plain cast is undefined outside the range.
int32_t truncateToInt32(float value);
// Integers are shown as plain decimal text with a leading minus when negative.
std::string decimal(int32_t value);
// A float in its shortest decimal form that reads back as the same float
// ("137.6", "32", "-0.5"); whole numbers carry no decimal point.
std::string decimalFloat(float value);

}  // namespace wobble
