#pragma once

// Arrays of records to and from JSON text. A bare JSON array is not a record,
// so the array travels inside a one-field record, {"Items": [...]}, which is
// also the shape other tools expect to read back. Records convert through
// their own to_json / from_json.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

template <class T>
struct Wrapper {
    std::vector<T> Items;
};

template <class T>
void to_json(nlohmann::json& j, const Wrapper<T>& w) {
    j = nlohmann::json::object();
    j["Items"] = w.Items;
}

// Throws nlohmann::json::exception when Items is missing or a record does
// not convert; JsonUtilityArrays::FromJson turns that into "no array".
template <class T>
void from_json(const nlohmann::json& j, Wrapper<T>& w) {
    w.Items = j.at("Items").template get<std::vector<T>>();
}

struct JsonUtilityArrays {
    template <class T>
    static std::string ToJson(const std::vector<T>& array) {
        return ToJson(array, false);
    }

    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
        const nlohmann::json j = Wrapper<T>{array};
        return prettyPrint ? j.dump(4) : j.dump();
    }

    // Empty when the text is not JSON, has no "Items" array or holds a record
    // that does not convert: a broken text must not pass for an empty array.
    template <class T>
    static std::optional<std::vector<T>> FromJson(std::string_view json) {
        const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return std::nullopt;
        const auto items = j.find("Items");
        if (items == j.end() || !items->is_array()) return std::nullopt;
        try {
            return j.template get<Wrapper<T>>().Items;
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }
};

}  // namespace wobble
