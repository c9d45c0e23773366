/*
 * Registers the physics component types under the names scene data uses, and turns
 * physics/materials.json into PhysicsMaterial assets. Loading has two passes: the first reads the
 * entries into a local list while errors gather, and the second touches the engine's assets only
 * if there were none. The returned strings are the errors, so an empty list means success.
 */
#include "engine/physics/physics_module.h"

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/core/json_reader.h"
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
    nlohmann::json doc;
    std::string error;
    if (!readJsonFile(file, doc, error)) return {error};
    JsonErrors errors(file.string());
    const JsonReader r(errors);
    // A document that is not an object gives null here without being asked for a member.
    const nlohmann::json* materials =
        r.object(doc, "/") ? r.objectAt(doc, "materials", "", true, "an object of named materials") : nullptr;
    if (!materials) return errors.errors();
    r.knownKeys(doc, "", {"materials"});

    std::vector<PhysicsMaterial> loaded;
    for (const auto& [name, entry] : materials->items()) {
        const std::string path = jsonPath("/materials", name);
        PhysicsMaterial m;
        m.name = name;
        // A bad entry is skipped rather than ending the loop, so one load can report errors from
        // several materials.
        if (!r.object(entry, path)) continue;
        r.optional(entry, "staticFriction", path, m.staticFriction, JsonRange::between(0.0, 10.0));
        r.optional(entry, "dynamicFriction", path, m.dynamicFriction, JsonRange::between(0.0, 10.0));
        r.optional(entry, "bounciness", path, m.bounciness, JsonRange::between(0.0, 1.0));
        r.knownKeys(entry, path, {"staticFriction", "dynamicFriction", "bounciness"});
        loaded.push_back(std::move(m));
    }
    // Like a scene, a file with an error changes nothing.
    if (!errors.ok()) return errors.errors();
    for (PhysicsMaterial& m : loaded) {
        // A name loaded again keeps its object, so colliders that share it
        // see the new values.
        if (auto existing = engine.assets().find<PhysicsMaterial>(m.name)) {
            *existing = m;
        } else {
            // Copied first because m is moved from in the call below, and the order in which a
            // call's arguments are evaluated is not fixed.
            const std::string name = m.name;
            engine.assets().add<PhysicsMaterial>(name, std::make_shared<PhysicsMaterial>(std::move(m)));
        }
    }
    return {};
}

}  // namespace wobble
