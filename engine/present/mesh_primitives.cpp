#include "engine/present/mesh_primitives.h"

#include <array>
#include <cmath>
#include <glm/common.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <map>
#include <tuple>

namespace wobble {

namespace {

struct Face {
    glm::vec3 n, u, v;  // cross(u, v) == n
};
constexpr std::array<Face, 6> kFaces{{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
}};

void addGridIndices(PrimitiveMesh& m, uint32_t base, int columns, int rows) {
    const auto at = [&](int i, int j) { return base + static_cast<uint32_t>(j * (columns + 1) + i); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// Faces split into a grid: the world bend moves vertices, so a long scaled
// box needs inner vertices to follow the curve instead of cutting across it.
PrimitiveMesh makeBox(int cells) {
    PrimitiveMesh m;
    for (const Face& f : kFaces) {
        const auto base = static_cast<uint32_t>(m.positions.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const float s = static_cast<float>(i) / static_cast<float>(cells) - 0.5f;
                const float t = static_cast<float>(j) / static_cast<float>(cells) - 0.5f;
                m.positions.push_back(f.n * 0.5f + f.u * s + f.v * t);
                m.normals.push_back(f.n);
            }
        addGridIndices(m, base, cells, cells);
    }
    return m;
}

// A cube whose edges are quarter-round with the given radius: points of a
// face grid are pushed onto the surface of the inner box grown by the
// radius. The samples near the edges are spaced by tan() so the bands of
// each face's bevel cover equal arcs of its 45 degrees.
PrimitiveMesh makeRoundedBox(float radius, int bevelBands, int flatCells) {
    const float h = 0.5f - radius;
    std::vector<float> bevel;
    for (int k = 1; k < bevelBands; ++k)
        bevel.push_back(h + radius * std::tan(glm::radians(45.0f * static_cast<float>(k) / static_cast<float>(bevelBands))));
    std::vector<float> samples{-0.5f};
    for (auto it = bevel.rbegin(); it != bevel.rend(); ++it) samples.push_back(-*it);
    for (int k = 0; k <= flatCells; ++k)
        samples.push_back(-h + 2.0f * h * static_cast<float>(k) / static_cast<float>(flatCells));
    samples.insert(samples.end(), bevel.begin(), bevel.end());
    samples.push_back(0.5f);
    const int cells = static_cast<int>(samples.size()) - 1;

    PrimitiveMesh m;
    for (const Face& f : kFaces) {
        const auto base = static_cast<uint32_t>(m.positions.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const glm::vec3 p = f.n * 0.5f + f.u * samples[static_cast<size_t>(i)] +
                                    f.v * samples[static_cast<size_t>(j)];
                const glm::vec3 core = glm::clamp(p, glm::vec3(-h), glm::vec3(h));
                const glm::vec3 dir = glm::normalize(p - core);
                m.positions.push_back(core + dir * radius);
                m.normals.push_back(dir);
            }
        addGridIndices(m, base, cells, cells);
    }
    return m;
}

PrimitiveMesh makePlane() {
    constexpr int kCells = 10;
    PrimitiveMesh m;
    const glm::vec3 u{0, 0, 1}, v{1, 0, 0};
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float s = (static_cast<float>(i) / kCells - 0.5f) * 10.0f;
            const float t = (static_cast<float>(j) / kCells - 0.5f) * 10.0f;
            m.positions.push_back(u * s + v * t);
            m.normals.push_back({0, 1, 0});
        }
    addGridIndices(m, 0, kCells, kCells);
    return m;
}

// One point of a surface of revolution about y: radius, height and the
// outward normal in the (radial, y) plane.
struct ProfilePoint {
    float r, y, nr, ny;
};

// Revolves a profile (listed bottom to top) around the y axis.
void addLathe(PrimitiveMesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (const ProfilePoint& p : profile)
        for (int j = 0; j <= segments; ++j) {
            const float a = glm::two_pi<float>() * static_cast<float>(j) / segments;
            const float c = std::cos(a), s = std::sin(a);
            m.positions.push_back({p.r * c, p.y, p.r * s});
            m.normals.push_back(glm::normalize(glm::vec3(p.nr * c, p.ny, p.nr * s)));
        }
    const auto at = [&](size_t ring, int j) {
        return base + static_cast<uint32_t>(ring * (segments + 1) + static_cast<size_t>(j));
    };
    for (size_t k = 0; k + 1 < profile.size(); ++k)
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = at(k, j), b = at(k, j + 1), c = at(k + 1, j + 1), d = at(k + 1, j);
            // Skip the slivers that collapse at a pole.
            if (profile[k].r > 0.0f) m.indices.insert(m.indices.end(), {a, c, b});
            if (profile[k + 1].r > 0.0f) m.indices.insert(m.indices.end(), {a, d, c});
        }
}

void addCap(PrimitiveMesh& m, float y, float radius, bool up, int segments) {
    const auto centre = static_cast<uint32_t>(m.positions.size());
    const glm::vec3 n{0, up ? 1.0f : -1.0f, 0};
    m.positions.push_back({0, y, 0});
    m.normals.push_back(n);
    for (int j = 0; j <= segments; ++j) {
        const float a = glm::two_pi<float>() * static_cast<float>(j) / segments;
        m.positions.push_back({radius * std::cos(a), y, radius * std::sin(a)});
        m.normals.push_back(n);
    }
    for (int j = 0; j < segments; ++j) {
        const uint32_t p0 = centre + 1 + static_cast<uint32_t>(j), p1 = p0 + 1;
        if (up)
            m.indices.insert(m.indices.end(), {centre, p1, p0});
        else
            m.indices.insert(m.indices.end(), {centre, p0, p1});
    }
}

// Quarter-circle rings of a sphere of the given radius centred at yCentre,
// from angle a0 to a1 (radians from the south pole).
void appendArc(std::vector<ProfilePoint>& out, float radius, float yCentre, float a0, float a1, int rings) {
    for (int k = 0; k <= rings; ++k) {
        const float a = a0 + (a1 - a0) * static_cast<float>(k) / static_cast<float>(rings);
        const float nr = std::sin(a), ny = -std::cos(a);
        out.push_back({radius * nr, yCentre + radius * ny, nr, ny});
    }
}

PrimitiveMesh makeSphere(int segments, int rings) {
    std::vector<ProfilePoint> profile;
    appendArc(profile, 0.5f, 0.0f, 0.0f, glm::pi<float>(), rings);
    profile.front().r = profile.back().r = 0.0f;
    PrimitiveMesh m;
    addLathe(m, profile, segments);
    return m;
}

PrimitiveMesh makeCapsule(int segments, int capRings) {
    std::vector<ProfilePoint> profile;
    appendArc(profile, 0.5f, -0.5f, 0.0f, glm::half_pi<float>(), capRings);
    appendArc(profile, 0.5f, 0.5f, glm::half_pi<float>(), glm::pi<float>(), capRings);
    profile.front().r = profile.back().r = 0.0f;
    PrimitiveMesh m;
    addLathe(m, profile, segments);
    return m;
}

PrimitiveMesh makeCylinder(int segments) {
    PrimitiveMesh m;
    addLathe(m, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, segments);
    addCap(m, 0.5f, 0.5f, true, segments);
    addCap(m, -0.5f, 0.5f, false, segments);
    return m;
}

PrimitiveMesh makeCone(int segments) {
    // Slant normal of a cone with base radius 0.5 and height 1.
    const glm::vec2 n = glm::normalize(glm::vec2(1.0f, 0.5f));
    PrimitiveMesh m;
    addLathe(m, {{0.5f, -0.5f, n.x, n.y}, {0.0f, 0.5f, n.x, n.y}}, segments);
    addCap(m, -0.5f, 0.5f, false, segments);
    return m;
}

// A software renderer shades vertices and sets up triangles on one thread,
// so far and small things get the coarse meshes. The plane keeps its grid
// at both details: it carries the world bend across the road. Segment counts are multiples of 4 and sphere ring counts even, so both
// details have vertices on the extremes and are exactly as wide.
PrimitiveMesh build(PrimitiveKind kind, MeshDetail detail) {
    const bool full = detail == MeshDetail::Full;
    switch (kind) {
        case PrimitiveKind::Box: return makeBox(full ? 4 : 1);
        case PrimitiveKind::Sphere: return full ? makeSphere(20, 12) : makeSphere(16, 8);
        case PrimitiveKind::Cylinder: return makeCylinder(full ? 24 : 16);
        case PrimitiveKind::Capsule: return full ? makeCapsule(20, 5) : makeCapsule(16, 3);
        case PrimitiveKind::Plane: return makePlane();
        case PrimitiveKind::Cone: return makeCone(full ? 24 : 16);
        // Far away a bevel is a pixel or two wide: one band each side of
        // its 45 degrees already lies within a fifth of a pixel of the arc.
        case PrimitiveKind::RoundedBox: return full ? makeRoundedBox(0.14f, 3, 1) : makeRoundedBox(0.14f, 1, 1);
        case PrimitiveKind::Count: break;
    }
    return {};
}

constexpr std::array<std::string_view, static_cast<size_t>(PrimitiveKind::Count)> kNames{
    "box", "sphere", "cylinder", "capsule", "plane", "cone", "roundedBox"};

}  // namespace

bool primitiveFromName(std::string_view name, PrimitiveKind& out) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) {
            out = static_cast<PrimitiveKind>(i);
            return true;
        }
    return false;
}

std::string_view primitiveName(PrimitiveKind kind) {
    const auto i = static_cast<size_t>(kind);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

const PrimitiveMesh& primitiveMesh(PrimitiveKind kind, MeshDetail detail) {
    constexpr size_t kKinds = static_cast<size_t>(PrimitiveKind::Count);
    static const auto meshes = [] {
        std::array<PrimitiveMesh, kKinds * 2> all;
        for (size_t i = 0; i < kKinds; ++i) {
            all[i * 2] = build(static_cast<PrimitiveKind>(i), MeshDetail::Full);
            all[i * 2 + 1] = build(static_cast<PrimitiveKind>(i), MeshDetail::Coarse);
        }
        return all;
    }();
    return meshes.at(static_cast<size_t>(kind) * 2 + (detail == MeshDetail::Coarse ? 1 : 0));
}

const std::vector<glm::vec3>& primitiveHullPoints(PrimitiveKind kind) {
    static const auto hulls = [] {
        std::array<std::vector<glm::vec3>, static_cast<size_t>(PrimitiveKind::Count)> all;
        for (size_t i = 0; i < all.size(); ++i) {
            // Vertices repeat wherever normals split (box edges, seams); a
            // hull wants each point once. Quantise to merge float noise.
            std::map<std::tuple<long, long, long>, glm::vec3> unique;
            for (const glm::vec3& p : primitiveMesh(static_cast<PrimitiveKind>(i)).positions) {
                const auto q = [](float x) { return std::lround(static_cast<double>(x) * 1e5); };
                unique.emplace(std::make_tuple(q(p.x), q(p.y), q(p.z)), p);
            }
            for (const auto& [key, p] : unique) all[i].push_back(p);
        }
        return all;
    }();
    return hulls.at(static_cast<size_t>(kind));
}

}  // namespace wobble
