#pragma once

// A headless world with an in-memory store that outlives it, and helpers to
// build labels and wake components with their references already set.

#include <map>
#include <string>

#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"
#include "tests/game/world.h"

namespace wobble::testing {

// Counts writes per key, so a test can tell "rewritten with the same value"
// from "left alone".
class CountingPrefs : public MemoryPrefs {
public:
    std::map<std::string, int, std::less<>> writes;

    void setInt(std::string_view key, int32_t value) override {
        ++writes[std::string(key)];
        MemoryPrefs::setInt(key, value);
    }
    void setFloat(std::string_view key, float value) override {
        ++writes[std::string(key)];
        MemoryPrefs::setFloat(key, value);
    }
    int writesOf(std::string_view key) const {
        auto it = writes.find(key);
        return it == writes.end() ? 0 : it->second;
    }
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
