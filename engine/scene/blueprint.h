#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/registry.h"

namespace wobble {

class Scene;
class SceneObject;

// An object tree compiled from scene data: every value checked and
// converted, so building it is only construction and assignment.
class Blueprint {
public:
    struct ComponentSpec {
        const ComponentType* type = nullptr;
        bool enabled = true;
        std::vector<FieldSetter> setters;
    };
    struct ObjectSpec {
        std::string name;
        std::string tag = "Untagged";
        bool active = true;
        glm::vec3 position{0.0f};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 scale{1.0f};
        int parent = -1;
        std::vector<ComponentSpec> components;
    };

    // Compiles one object tree (a template) or an array of them (a scene).
    // On error returns null and the context holds every error found.
    static std::unique_ptr<Blueprint> compile(const nlohmann::json& objects, CompileContext& base,
                                              const std::string& path);

    const std::vector<ObjectSpec>& objects() const { return objects_; }
    const std::string& file() const { return file_; }

    // Builds the whole tree, live, and returns its objects in file order.
    std::vector<SceneObject*> instantiate(Scene& scene) const;
    // Builds a single-root tree with its root placed at a pose.
    Ref<SceneObject> instantiateRoot(Scene& scene, glm::vec3 position, glm::quat rotation) const;

private:
    std::vector<SceneObject*> build(Scene& scene, const glm::vec3* rootPosition, const glm::quat* rootRotation) const;
    std::vector<ObjectSpec> objects_;
    std::string file_;
};

}  // namespace wobble
