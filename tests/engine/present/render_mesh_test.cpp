/*
 * Checks the geometry of the built-in shapes and the placement of repeated copies. The shapes are
 * tested twice: through MeshRenderer, whose meshVertices() gives distinct hull points for a mesh
 * name, and through primitiveMesh(), which gives the triangles to draw at full and coarse detail.
 * Both must span the same size, so the hull serves as the yardstick for the drawn mesh. The last
 * test follows copyMatrix() through a parent that is moved, turned and scaled.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/present/mesh_primitives.h"
#include "engine/present/render.h"

namespace wobble {
namespace {

struct ExtentCase {
    const char* mesh;
    glm::vec3 min, max;
};

class PrimitiveExtents : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(PrimitiveExtents, HullSpansTheDocumentedUnitSize) {
    const ExtentCase& c = GetParam();
    // A bare renderer, with no engine or scene object: the hull depends on the mesh name alone.
    MeshRenderer r;
    r.mesh = c.mesh;
    const auto vertices = r.meshVertices();
    ASSERT_GE(vertices.size(), 4u);
    // The bounds start inside out, so the first vertex replaces both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lo[i], c.min[i], 1e-4f) << c.mesh << " axis " << i;
        EXPECT_NEAR(hi[i], c.max[i], 1e-4f) << c.mesh << " axis " << i;
    }
}

// The capsule is 2 units high and the plane is 10 by 10 with no thickness. The lambda turns mesh
// names into test names, so they must be unique and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Meshes, PrimitiveExtents,
    ::testing::Values(ExtentCase{"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      ExtentCase{"roundedBox", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      ExtentCase{"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      ExtentCase{"cylinder", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      ExtentCase{"capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
                      ExtentCase{"plane", {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
                      ExtentCase{"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      // An unknown name is drawn as a box, so its hull is one too.
                      ExtentCase{"teapot", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.mesh); });

TEST(PrimitiveMeshes, HullPointsAreDistinct) {
    MeshRenderer r;
    r.mesh = "box";
    // Each corner of the box once, plus the face grid; no repeats from the
    // split normals along the edges.
    const auto v = r.meshVertices();
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j) ASSERT_GT(glm::distance(v[i], v[j]), 1e-4f) << i << " " << j;
    // Six faces of 5 by 5 points give 150. Each of the 12 edges has 5 points shared by two faces,
    // so 60 come off. A corner was counted three times and removed three times, so the 8 corners
    // go back in: 98.
    EXPECT_EQ(v.size(), 6u * 25u - 12u * 5u + 8u);
}

// Back-face culling hides any triangle wound the wrong way, and lighting
// goes dark with a flipped normal: every triangle of the closed convex
// shapes must face away from the centre, and its vertex normals agree.
TEST(PrimitiveMeshes, TrianglesAndNormalsFaceOutward) {
    // One counter walks through both details of each shape: k / 2 is the kind, and an odd k means
    // coarse. So k = 5 is kind 2, coarse.
    for (int k = 0; k < 2 * static_cast<int>(PrimitiveKind::Count); ++k) {
        const auto kind = static_cast<PrimitiveKind>(k / 2);
        const MeshDetail detail = k % 2 ? MeshDetail::Coarse : MeshDetail::Full;
        SCOPED_TRACE(detail == MeshDetail::Coarse ? "coarse" : "full");
        const PrimitiveMesh& m = primitiveMesh(kind, detail);
        ASSERT_EQ(m.positions.size(), m.normals.size());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // Faults are counted and reported once per shape, instead of one failure for each
        // triangle.
        int bad = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                            c = m.positions[m.indices[t + 2]];
            ASSERT_LT(m.indices[t + 2], m.positions.size());
            // The cross product points to the side from which a, b, c run counter-clockwise, and
            // its length is twice the triangle's area.
            const glm::vec3 n = glm::cross(b - a, c - a);
            // A triangle without area has no direction to test, so it counts as bad and the other
            // checks are skipped.
            if (glm::length(n) < 1e-9f) {
                ++bad;
                continue;
            }
            const glm::vec3 centroid = (a + b + c) / 3.0f;
            // The closed shapes are centred on the origin, so a triangle's centroid also points
            // outward. The plane passes through the origin, where that product would be zero, so
            // it is tested against +y.
            const glm::vec3 outward = kind == PrimitiveKind::Plane ? glm::vec3(0, 1, 0) : centroid;
            if (glm::dot(n, outward) <= 0.0f) ++bad;
            for (size_t i = 0; i < 3; ++i)
                if (glm::dot(m.normals[m.indices[t + i]], n) <= 0.0f) ++bad;
        }
        EXPECT_EQ(bad, 0) << primitiveName(kind);
        for (const glm::vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f) << primitiveName(kind);
        // Swapping detail with distance must not change an object's size.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const glm::vec3& p : m.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        // Both details are held to the same hull, which keeps them equal in size to each other as
        // well.
        const auto& hull = primitiveHullPoints(kind);
        glm::vec3 hlo(1e9f), hhi(-1e9f);
        for (const glm::vec3& p : hull) {
            hlo = glm::min(hlo, p);
            hhi = glm::max(hhi, p);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lo[i], hlo[i], 1e-4f) << primitiveName(kind) << " axis " << i;
            EXPECT_NEAR(hi[i], hhi[i], 1e-4f) << primitiveName(kind) << " axis " << i;
        }
    }
}

}  // namespace
}  // namespace wobble

namespace wobble {
namespace {

TEST(MeshRepeat, CopiesStepThroughTheParentsSpaceNotTheirOwnScale) {
    Engine engine;
    SceneObject& row = engine.scene().createObject("row");
    row.transform().setPosition({10.0f, 0.0f, 0.0f});
    row.transform().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    row.transform().setLocalScale(glm::vec3(2.0f));
    SceneObject& cube = engine.scene().createObject("cube");
    cube.transform().setParent(&row.transform(), false);
    cube.transform().setLocalPosition({0.0f, 0.0f, 1.0f});
    cube.transform().setLocalScale({0.5f, 0.5f, 3.0f});
    auto* r = cube.addComponent<MeshRenderer>();
    r->repeat = 3;
    // The step is in the parent's units. The cube's own z scale of 3 must not stretch it: that
    // would put the copies 6 apart locally instead of 2.
    r->repeatStep = {0.0f, 0.0f, 2.0f};
    ASSERT_EQ(r->copies(), 3);
    // The parent turns +z into +x and doubles lengths: local z 1, 3 and 5.
    for (int32_t i = 0; i < 3; ++i) {
        const glm::mat4 m = r->copyMatrix(i);
        // GLM stores matrices by column, and column 3 is the translation. Local z of 1, 3 and 5,
        // doubled and added to the row's x of 10, gives x = 12, 16 and 20.
        const glm::vec3 at(m[3]);
        EXPECT_NEAR(glm::distance(at, glm::vec3(10.0f + 2.0f * (1.0f + 2.0f * static_cast<float>(i)), 0.0f, 0.0f)), 0.0f, 1e-4f) << i;
        // Every copy keeps the object's own orientation and size.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(glm::distance(glm::vec3(m[c]), glm::vec3(r->copyMatrix(0)[c])), 0.0f, 1e-5f);
    }
    // A repeat of 0 still counts as one copy, the object itself.
    r->repeat = 0;
    EXPECT_EQ(r->copies(), 1);
}

}  // namespace
}  // namespace wobble
