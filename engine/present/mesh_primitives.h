#pragma once

// The primitive meshes as plain arrays, with no graphics API in sight, so
// the physics hull and tests read the same vertices the renderer draws.

#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace wobble {

enum class PrimitiveKind : uint8_t { Box, Sphere, Cylinder, Capsule, Plane, Cone, RoundedBox, Count };

struct PrimitiveMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    // Triangles wound so the cross product of their first two edges points
    // out of the surface.
    std::vector<uint32_t> indices;
};

// "box", "sphere", "cylinder", "capsule", "plane", "cone", "roundedBox";
// false for any other name.
bool primitiveFromName(std::string_view name, PrimitiveKind& out);
std::string_view primitiveName(PrimitiveKind kind);

// Full detail for what is near and big; coarse for what is far or small.
// Both span exactly the same extents.
enum class MeshDetail : uint8_t { Full, Coarse };

// Built once and shared; the meshes never change.
const PrimitiveMesh& primitiveMesh(PrimitiveKind kind, MeshDetail detail = MeshDetail::Full);

// The distinct corner points a convex hull needs (no duplicates from split
// normals), in the mesh's local space.
const std::vector<glm::vec3>& primitiveHullPoints(PrimitiveKind kind);

}  // namespace wobble
