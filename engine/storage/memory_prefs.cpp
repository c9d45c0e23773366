/*
 * Keeps preferences in memory as typed values and counts the changes to keys that someone watches.
 * The counts live in their own map, and a stored entry points straight at its key's count, so
 * changing an existing key needs no second lookup. Those pointers must always lead into the same
 * object's counters, which is why copying and assigning treat them specially.
 */
#include "engine/storage/prefs_store.h"

namespace wobble {

namespace {

// The stored type must match exactly: getFloat() on a key set with setInt() returns `absent`, with
// no conversion.
template <typename T>
const T* typed(const PrefValue* value) {
    return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace

MemoryPrefs::MemoryPrefs(const MemoryPrefs& other) : Prefs(other), values_(other.values_) {
    // The copied pointers still lead into `other`'s counters; this copy starts with none of its
    // own.
    for (auto& [key, entry] : values_) entry.counter = nullptr;
}

MemoryPrefs& MemoryPrefs::operator=(const MemoryPrefs& other) {
    if (this == &other) return *this;
    values_ = other.values_;
    relinkCounters();
    return *this;
}

void MemoryPrefs::relinkCounters() {
    for (auto& [key, entry] : values_) {
        auto c = counters_.find(key);
        entry.counter = c == counters_.end() ? nullptr : &c->second;
    }
    // Assignment may have changed or removed any value, so watched keys without an entry count
    // too.
    for (auto& [key, count] : counters_) ++count;
}

// Works for a key not yet stored: the count starts at 0, then set, delete and set again make it 1,
// 2 and 3.
const uint64_t* MemoryPrefs::changeCounter(std::string_view key) const {
    auto c = counters_.find(key);
    if (c == counters_.end()) {
        c = counters_.emplace(std::string(key), 0).first;
        if (auto it = values_.find(key); it != values_.end()) it->second.counter = &c->second;
    }
    return &c->second;
}

const PrefValue* MemoryPrefs::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second.value;
}

void MemoryPrefs::set(std::string_view key, PrefValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        Entry entry{std::move(value)};
        if (!counters_.empty())
            if (auto c = counters_.find(key); c != counters_.end()) entry.counter = &c->second;
        it = values_.emplace(std::string(key), std::move(entry)).first;
    } else {
        it->second.value = std::move(value);
    }
    if (it->second.counter) ++*it->second.counter;
}

int32_t MemoryPrefs::getInt(std::string_view key, int32_t absent) const {
    const auto* v = typed<int32_t>(find(key));
    return v ? *v : absent;
}

float MemoryPrefs::getFloat(std::string_view key, float absent) const {
    const auto* v = typed<float>(find(key));
    return v ? *v : absent;
}

std::string MemoryPrefs::getString(std::string_view key, std::string_view absent) const {
    const auto* v = typed<std::string>(find(key));
    return v ? *v : std::string(absent);
}

void MemoryPrefs::setInt(std::string_view key, int32_t value) { set(key, value); }
void MemoryPrefs::setFloat(std::string_view key, float value) { set(key, value); }
void MemoryPrefs::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }

void MemoryPrefs::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    // Counted before the erase, which destroys the entry holding the pointer; the count itself
    // stays for a later set() to link again.
    if (it->second.counter) ++*it->second.counter;
    values_.erase(it);
}

bool MemoryPrefs::hasKey(std::string_view key) const { return find(key) != nullptr; }

std::map<std::string, PrefValue, std::less<>> MemoryPrefs::all() const {
    std::map<std::string, PrefValue, std::less<>> sorted;
    for (const auto& [key, entry] : values_) sorted.emplace(key, entry.value);
    return sorted;
}

}  // namespace wobble
