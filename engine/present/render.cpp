/*
 * Gives the render components their behaviour: the field tables that scene data is read through,
 * the setters that animation drives by property name, and the geometry of a mesh. The setters
 * write straight into the public fields and return false, changing nothing, for a property they
 * don't know. Hull points stay in local space, while copyMatrix works in world space from the
 * transform and its parent.
 */
#include "engine/present/render.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/transform.h"
#include "engine/present/mesh_primitives.h"
#include "engine/scene/registry.h"

namespace wobble {

std::vector<glm::vec3> MeshRenderer::meshVertices() const {
    PrimitiveKind kind = PrimitiveKind::Box;
    // An unknown name draws as a box, so the hull matches what is seen.
    primitiveFromName(mesh, kind);
    return primitiveHullPoints(kind);
}

bool MeshRenderer::setAnimatedColor(std::string_view property, glm::vec4 rgba) {
    if (property != "color") return false;
    color = rgba;
    return true;
}

bool MeshRenderer::setAnimatedValue(std::string_view property, float value) {
    if (property == "gloss") {
        gloss = value;
    } else if (property == "alpha" || property == "color.a") {
        // Both names drive the same channel, so a fade leaves red, green and blue as they are.
        color.w = value;
    } else {
        return false;
    }
    return true;
}

void MeshRenderer::describe(Fields<MeshRenderer>& f) {
    f.field("mesh", &MeshRenderer::mesh);
    f.field("color", &MeshRenderer::color);
    f.field("gloss", &MeshRenderer::gloss);
    f.field("lit", &MeshRenderer::lit);
    f.field("emission", &MeshRenderer::emission);
    f.field("rim", &MeshRenderer::rim);
    f.field("shadowSize", &MeshRenderer::shadowSize);
    f.field("horizonFade", &MeshRenderer::horizonFade);
    f.field("repeat", &MeshRenderer::repeat);
    f.field("repeatStep", &MeshRenderer::repeatStep);
}

glm::mat4 MeshRenderer::copyMatrix(int32_t i) const {
    const Transform& t = transform();
    const glm::mat4 model = t.worldMatrix();
    if (i == 0) return model;
    const glm::mat4 parent = t.parent() ? t.parent()->worldMatrix() : glm::mat4(1.0f);
    // The step is a direction, so w is 0: the parent's rotation and scale apply but its position
    // does not. With a step of (2, 0, 0), i = 3 and a parent scaled by 2, the offset is (12, 0,
    // 0).
    const glm::vec3 offset = glm::vec3(parent * glm::vec4(repeatStep * static_cast<float>(i), 0.0f));
    // Translating on the left moves the finished copy in world space, so the object's own scale
    // and rotation don't alter the spacing.
    return glm::translate(glm::mat4(1.0f), offset) * model;
}

void Camera::describe(Fields<Camera>& f) {
    f.field("fieldOfView", &Camera::fieldOfView);
    f.field("nearClip", &Camera::nearClip);
    f.field("farClip", &Camera::farClip);
}

void DirectionalLight::describe(Fields<DirectionalLight>& f) {
    f.field("direction", &DirectionalLight::direction);
    f.field("color", &DirectionalLight::color);
    f.field("intensity", &DirectionalLight::intensity);
}

bool RenderSettings::setAnimatedValue(std::string_view property, float value) {
    if (property == "bend") {
        bend = value;
    } else if (property == "fogStart") {
        fogStart = value;
    } else if (property == "fogEnd") {
        fogEnd = value;
    } else {
        return false;
    }
    return true;
}

void RenderSettings::describe(Fields<RenderSettings>& f) {
    f.field("skyTop", &RenderSettings::skyTop);
    f.field("skyHorizon", &RenderSettings::skyHorizon);
    f.field("fogColor", &RenderSettings::fogColor);
    f.field("fogStart", &RenderSettings::fogStart);
    f.field("fogEnd", &RenderSettings::fogEnd);
    f.field("ambient", &RenderSettings::ambient);
    f.field("bend", &RenderSettings::bend);
    f.field("blobShadows", &RenderSettings::blobShadows);
    f.field("groundHeight", &RenderSettings::groundHeight);
}

}  // namespace wobble
