#pragma once

#include <glm/vec3.hpp>
#include <vector>

namespace wobble {

// A component that has a mesh (a renderer). The physics layer asks it for
// vertices to build a convex hull without knowing about rendering.
class MeshSource {
public:
    virtual ~MeshSource() = default;
    // Vertex positions in the object's local space.
    virtual std::vector<glm::vec3> meshVertices() const = 0;
};

}  // namespace wobble
