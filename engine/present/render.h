#pragma once

// 3D presentation components. Plain data plus small behaviour, so they load,
// tick and are tested headless; the front end draws them.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/mesh_source.h"

namespace wobble {

template <class T>
class Fields;

// One of the primitive meshes: "box", "sphere", "cylinder", "capsule",
// "plane", "cone", "roundedBox"; unit sized (box and roundedBox 1x1x1,
// sphere diameter 1, cylinder and cone height 1 diameter 1 along y, capsule
// height 2 diameter 1, plane 10x10 in x/z facing up), scaled by the
// transform. A colour alpha below 1 draws it see-through.
class MeshRenderer : public Component, public MeshSource {
public:
    std::string mesh = "box";
    glm::vec4 color{1.0f};
    // 0 = matte, 1 = glossy highlight.
    float gloss = 0.3f;
    // Draw lit (false: flat colour, for sky dome or effects).
    bool lit = true;
    // Share of the colour that shows whatever the light (0..1): gold and
    // candy that should read saturated even on their shadow side.
    float emission = 0.0f;
    // Fresnel rim of see-through meshes: how much lighter and more opaque
    // the silhouette gets where the eye grazes the surface.
    float rim = 0.0f;
    // Size of the blob shadow against the footprint (0: none).
    float shadowSize = 1.0f;
    // Ground surfaces: the bend hides the world beyond a visible edge close
    // ahead, well before the distance fog is thick, so ground marked with
    // this fades into the fog colour by that edge and meets the sky there
    // without a line.
    bool horizonFade = false;
    // Draws `repeat` copies, each `repeatStep` further on, measured like the
    // object's local position (in its parent's space, unscaled by its own
    // scale): a row of identical small things (kerb stones, fence posts)
    // costs one component instead of one object each. Colliders built from
    // this renderer use the first copy only.
    int32_t repeat = 1;
    glm::vec3 repeatStep{0.0f};

    int32_t copies() const { return repeat > 1 ? repeat : 1; }
    // The world matrix of copy i.
    glm::mat4 copyMatrix(int32_t i) const;

    glm::vec4 getColor() const { return color; }
    void setColor(glm::vec4 c) { color = c; }

    std::vector<glm::vec3> meshVertices() const override;
    bool setAnimatedColor(std::string_view property, glm::vec4 rgba) override;
    bool setAnimatedValue(std::string_view property, float value) override;

    static void describe(Fields<MeshRenderer>& f);
};

// The camera; the front end renders from the object tagged "MainCamera".
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 300.0f;
    static void describe(Fields<Camera>& f);
};

class DirectionalLight : public Component {
public:
    glm::vec3 direction{-0.3f, -1.0f, 0.5f};
    glm::vec4 color{1.0f};
    float intensity = 1.0f;
    static void describe(Fields<DirectionalLight>& f);
};

// Scene-wide look: sky, fog, ambient light and the world bend (the road
// curving down toward the horizon), which animators may drive ("bend").
class RenderSettings : public Component {
public:
    glm::vec4 skyTop{0.75f, 0.906f, 1.0f, 1.0f};
    glm::vec4 skyHorizon{1.0f, 0.89f, 0.945f, 1.0f};
    glm::vec4 fogColor{1.0f, 0.89f, 0.945f, 1.0f};
    float fogStart = 40.0f;
    float fogEnd = 140.0f;
    glm::vec4 ambient{0.45f, 0.45f, 0.5f, 1.0f};
    // Downward offset per squared unit of distance from the camera.
    float bend = 0.002f;
    // Soft round shadows on the ground plane under lit objects above it.
    bool blobShadows = true;
    float groundHeight = 0.0f;

    bool setAnimatedValue(std::string_view property, float value) override;
    static void describe(Fields<RenderSettings>& f);
};

}  // namespace wobble
