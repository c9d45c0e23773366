#pragma once

// A small headless world for game tests: an engine with a seeded generator,
// frames of a fixed length, and helpers to build objects with components
// whose fields are set before they wake up.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/template_library.h"

namespace wobble::testing {

struct World {
    Engine engine;

    World() {
        engine.random().setSeed(1234);
        // The log is process-wide: start every world with an empty capture.
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
    }
    ~World() {
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }

    Scene& scene() { return engine.scene(); }

    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }
    void seconds(float s, float dt = 1.0f / 60.0f) { frames(static_cast<int>(s / dt + 0.5f), dt); }

    // An inactive object: add components, set their fields, then activate.
    SceneObject& dormant(const std::string& name, glm::vec3 position = glm::vec3(0.0f)) {
        SceneObject& o = scene().createObject(name);
        o.setActive(false);
        o.transform().setPosition(position);
        return o;
    }

    // Templates made of plain named objects, one per name.
    void plainTemplates(std::initializer_list<std::string> names) {
        nlohmann::json doc = nlohmann::json::object();
        for (const auto& n : names) doc[n] = {{"name", n}};
        auto errors = engine.templates().loadDocument(doc, "test", "/templates");
        if (!errors.empty()) throw std::runtime_error(errors.front());
    }
    Template tmpl(const std::string& name) { return *engine.templates().find(name); }

    int logCount(const std::string& text) {
        int n = 0;
        for (const auto& l : engine.log().captured()) n += l.text == text;
        return n;
    }
};

}  // namespace wobble::testing
