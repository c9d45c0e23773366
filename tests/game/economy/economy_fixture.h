#pragma once

// A headless world with an in-memory store that outlives it, and helpers to
// build labels and wake components with their references already set.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"
#include "tests/game/world.h"

namespace wobble::testing {

// Counts writes per key, so a test can tell "rewritten with the same value"
// from "left alone", and notes which keys each commit held (a plain write is
// a commit of its own, writeTogether one for the whole group).
class CountingPrefs : public MemoryPrefs {
public:
    std::map<std::string, int, std::less<>> writes;
    std::vector<std::set<std::string>> commits;

    void setInt(std::string_view key, int32_t value) override {
        note(key);
        MemoryPrefs::setInt(key, value);
    }
    void setFloat(std::string_view key, float value) override {
        note(key);
        MemoryPrefs::setFloat(key, value);
    }
    void writeTogether(const std::function<void()>& group) override {
        if (depth_++ == 0) commits.emplace_back();
        group();
        --depth_;
    }
    int writesOf(std::string_view key) const {
        auto it = writes.find(key);
        return it == writes.end() ? 0 : it->second;
    }

private:
    void note(std::string_view key) {
        ++writes[std::string(key)];
        if (depth_ == 0) commits.emplace_back();
        commits.back().emplace(key);
    }
    int depth_ = 0;
};

struct StoreWorld {
    // Declared first so it is destroyed after the scene.
    CountingPrefs prefs;
    World w;

    StoreWorld() { w.engine.setPrefs(prefs); }

    Text* label(const std::string& name) { return w.scene().createObject(name).addComponent<Text>(); }

    // One physics step per frame.
    void ticks(int n) { w.frames(n, 0.02f); }
};

}  // namespace wobble::testing
