/*
 * Reads and writes typed preference keys, tells callers when watched keys may have changed, and
 * supplies the number handling the economy code shares. Each key carries its name and the value to
 * use when it is absent, so callers need not repeat defaults. Balance changes pass through
 * addStored(), which reads, adds with saturation and writes back. The conversions at the end give
 * defined results for overflow, NaN and infinity.
 */
#include "game/economy/stored_keys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace wobble {

int32_t readStored(const Prefs& prefs, const StoredKey<int32_t>& key) { return prefs.getInt(key.name, key.absent); }

float readStored(const Prefs& prefs, const StoredKey<float>& key) { return prefs.getFloat(key.name, key.absent); }

// The caller's default replaces the key's own for this one read; nothing is written to the store.
float readStored(const Prefs& prefs, const StoredKey<float>& key, float absent) {
    return prefs.getFloat(key.name, absent);
}

std::string readStored(const Prefs& prefs, const StoredKey<std::string_view>& key) {
    return prefs.getString(key.name, key.absent);
}

void writeStored(Prefs& prefs, const StoredKey<int32_t>& key, int32_t value) { prefs.setInt(key.name, value); }

void writeStored(Prefs& prefs, const StoredKey<float>& key, float value) { prefs.setFloat(key.name, value); }

void writeStored(Prefs& prefs, const StoredKey<std::string_view>& key, std::string_view value) {
    prefs.setString(key.name, value);
}

// Answers whether a watched key may have changed since the previous call, and uses the answer up:
// a change is reported once. A different store, told by address or serial, drops the old counters
// and fetches new ones. The first call after that returns true whatever the counts are, because
// known_ is false.
bool StoredChanges::changed(const Prefs& prefs) {
    if (&prefs != store_ || prefs.serial() != serial_) {
        store_ = &prefs;
        serial_ = prefs.serial();
        counters_.clear();
        for (const char* name : names_) counters_.push_back(prefs.changeCounter(name));
        seen_.assign(counters_.size(), 0);
        known_ = false;
    }
    bool moved = !known_;
    known_ = true;
    // The loop does not stop at the first difference, since each seen_ entry must be brought up to
    // date; otherwise a second key that moved at the same time would be reported again on the next
    // call.
    for (size_t i = 0; i < counters_.size(); ++i) {
        if (!counters_[i]) {
            // A store without counts: every call may follow a change.
            moved = true;
            known_ = false;
            continue;
        }
        if (*counters_[i] != seen_[i]) moved = true;
        seen_[i] = *counters_[i];
    }
    return moved;
}

// Returns the new balance, not the amount added. Near the limit the two differ from a plain sum:
// 2147483000 plus 10000 stores 2147483647.
int32_t addStored(Prefs& prefs, const StoredKey<int32_t>& key, int32_t delta) {
    const int32_t now = saturatingAdd(readStored(prefs, key), delta);
    writeStored(prefs, key, now);
    return now;
}

// Repairs the three balances in place and returns one message per repaired key, leaving it to the
// caller to report them. An empty result means that nothing was written.
std::vector<std::string> clampNegativeBalances(Prefs& prefs) {
    std::vector<std::string> warnings;
    for (const StoredKey<int32_t>* key : {&keys::Coins, &keys::Jellies, &keys::ShieldCount}) {
        const int32_t held = readStored(prefs, *key);
        if (held >= 0) continue;
        writeStored(prefs, *key, 0);
        warnings.push_back(std::string("stored balance ") + key->name + " was " + decimal(held) +
                           ", which no play can make; set it to 0");
    }
    return warnings;
}

int32_t saturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// Drops the fraction toward zero, so 149.9 gives 149. The range is tested first because converting
// an out-of-range float to an integer is undefined in C++. The lower test is strict, as -2^31
// itself still fits.
int32_t truncateToInt32(float value) {
    if (std::isnan(value)) return 0;
    // 2^31 is exactly representable as a float; anything at or above it is out of range.
    constexpr float kLimit = 2147483648.0f;
    if (value >= kLimit) return std::numeric_limits<int32_t>::max();
    if (value < -kLimit) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::string decimal(int32_t value) { return std::to_string(value); }

// For 0.1f one digit already reads back equal, so the result is "0.1". For 100 one digit gives
// "1e+02", which also reads back equal, and the last step turns it into "100". Fractions small
// enough to get an exponent keep it, because they are not whole numbers.
std::string decimalFloat(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0.0f ? "Infinity" : "-Infinity";
    // The fewest significant digits that read back as the same float; nine
    // always do. (No floating-point to_chars on every target toolchain.)
    char buf[48];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    std::string out = buf;
    // %g switches to an exponent for large values; whole numbers in the int
    // range are written out in full.
    if (out.find('e') != std::string::npos && std::fabs(value) < 2147483648.0f && std::trunc(value) == value)
        out = std::to_string(static_cast<int64_t>(value));
    return out;
}

}  // namespace wobble
