#include "engine/storage/prefs_store.h"

namespace wobble {

namespace {

template <typename T>
const T* typed(const PrefValue* value) {
    return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace

const PrefValue* MemoryPrefs::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void MemoryPrefs::set(std::string_view key, PrefValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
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
    if (it != values_.end()) values_.erase(it);
}

bool MemoryPrefs::hasKey(std::string_view key) const { return find(key) != nullptr; }

std::map<std::string, PrefValue, std::less<>> MemoryPrefs::all() const {
    return {values_.begin(), values_.end()};
}

}  // namespace wobble
