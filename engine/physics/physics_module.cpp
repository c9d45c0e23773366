#include "engine/physics/physics_module.h"

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/scene/json_file.h"
#include "engine/scene/registry.h"

namespace wobble {

void registerPhysicsComponents() {
    registerComponent<RigidBody>("RigidBody");
    registerComponent<BoxCollider>("BoxCollider");
    registerComponent<SphereCollider>("SphereCollider");
    registerComponent<CapsuleCollider>("CapsuleCollider");
    registerComponent<MeshCollider>("MeshCollider");
}

std::vector<std::string> loadPhysicsAssets(Engine& engine, const std::filesystem::path& dataDir) {
    const std::filesystem::path file = dataDir / "physics" / "materials.json";
    std::vector<std::string> errors;
    nlohmann::json doc;
    std::string error;
    if (!readJsonFile(file, doc, error)) return {error};
    const std::string where = file.string() + ": ";
    if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_object())
        return {where + "/materials: expected an object of named materials"};
    for (const auto& [key, value] : doc.items())
        if (key != "materials") errors.push_back(where + "/" + key + ": unknown key '" + key + "'");

    std::vector<PhysicsMaterial> loaded;
    for (const auto& [name, entry] : doc["materials"].items()) {
        const std::string path = "/materials/" + name;
        if (!entry.is_object()) {
            errors.push_back(where + path + ": expected an object");
            continue;
        }
        PhysicsMaterial m;
        m.name = name;
        for (const auto& [key, v] : entry.items()) {
            float* target = key == "staticFriction"    ? &m.staticFriction
                            : key == "dynamicFriction" ? &m.dynamicFriction
                            : key == "bounciness"      ? &m.bounciness
                                                       : nullptr;
            if (!target) {
                errors.push_back(where + path + "/" + key + ": unknown key '" + key + "'");
                continue;
            }
            const float limit = key == "bounciness" ? 1.0f : 10.0f;
            if (!v.is_number() || v.get<float>() < 0.0f || v.get<float>() > limit) {
                errors.push_back(where + path + "/" + key + ": expected a number from 0 to " +
                                 (key == "bounciness" ? "1" : "10"));
                continue;
            }
            *target = v.get<float>();
        }
        loaded.push_back(std::move(m));
    }
    // Like a scene, a file with an error changes nothing.
    if (!errors.empty()) return errors;
    for (PhysicsMaterial& m : loaded) {
        // A name loaded again keeps its object, so colliders that share it
        // see the new values.
        if (auto existing = engine.assets().find<PhysicsMaterial>(m.name)) {
            *existing = m;
        } else {
            const std::string name = m.name;
            engine.assets().add<PhysicsMaterial>(name, std::make_shared<PhysicsMaterial>(std::move(m)));
        }
    }
    return errors;
}

}  // namespace wobble
