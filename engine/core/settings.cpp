/*
 * Keeps a JSON tree addressed by dotted paths and decides which addresses may reach the browser.
 * Reads go through find(), and the typed getters fall back to the caller's default. Writes through
 * set() build the path as they go.
 */
#include "engine/core/settings.h"

#include <cctype>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/json_reader.h"

namespace wobble {

namespace {
// "privacy.policyUrl" gives "privacy" and "policyUrl". The loop runs while start <= size, so "a."
// gives "a" and an empty last part.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t dot = path.find('.', start);
        parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}
}  // namespace

bool Settings::load(const std::filesystem::path& file, std::string& error) {
    nlohmann::json j;
    if (!readJsonFile(file, j, error)) return false;
    JsonErrors errors(file.string());
    if (!JsonReader(errors).object(j, "/")) {
        error = errors.errors().front();
        return false;
    }
    // Replaced only after both checks pass, so a failed load keeps the earlier settings.
    root_ = std::move(j);
    return true;
}

void Settings::set(std::string_view path, nlohmann::json value) {
    nlohmann::json* at = &root_;
    for (const auto& part : split(path)) {
        // A non-object on the way is discarded: setting "a.b" where a is 5 loses the 5.
        if (!at->is_object()) *at = nlohmann::json::object();
        at = &(*at)[part];
    }
    *at = std::move(value);
}

// The pointer leads into root_, so do not keep it across load() or set().
const nlohmann::json* Settings::find(std::string_view path) const {
    const nlohmann::json* at = &root_;
    for (const auto& part : split(path)) {
        if (!at->is_object() || !at->contains(part)) return nullptr;
        at = &(*at)[part];
    }
    return at;
}

std::string Settings::getString(std::string_view path, std::string_view absent) const {
    const auto* v = find(path);
    return v && v->is_string() ? v->get<std::string>() : std::string(absent);
}

double Settings::getNumber(std::string_view path, double absent) const {
    const auto* v = find(path);
    // There is no conversion: the string "3" yields the default.
    return v && v->is_number() ? v->get<double>() : absent;
}

bool Settings::getBool(std::string_view path, bool absent) const {
    const auto* v = find(path);
    return v && v->is_boolean() ? v->get<bool>() : absent;
}

bool Browser::isWebAddress(const std::string& address) {
    auto starts = [&](std::string_view scheme) {
        if (address.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://")) return false;
    // Control characters and spaces never belong in an address we hand on.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool Browser::open(const std::string& address) {
    if (!isWebAddress(address)) {
        Log::global().warning("refused to open '" + address + "': only http and https addresses are opened");
        return false;
    }
    return launch(address);
}

}  // namespace wobble
