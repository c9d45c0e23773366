#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace wobble {

// Game events (pickups, deaths, revives, scene changes...) for observers
// outside the game: the --events stream, replays, tests.
class Events {
public:
    using Listener = std::function<void(const std::string& type, const nlohmann::json& fields)>;

    void emit(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
        for (auto& [id, fn] : listeners_) fn(type, fields);
    }
    int addListener(Listener fn) {
        listeners_.emplace_back(++nextId_, std::move(fn));
        return nextId_;
    }
    void removeListener(int id) {
        std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

}  // namespace wobble
