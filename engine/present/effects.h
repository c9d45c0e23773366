#pragma once

// Particles, trails and the effect services: camera shake, fracture and the
// effect spawner.

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;

class ParticleEmitter : public Component {
public:
    glm::vec4 color{1.0f};
    glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
    float rate = 20.0f;       // particles per second while emitting
    float lifetime = 0.6f;
    float speed = 2.0f;
    float spread = 0.6f;      // 0 = straight up the local y, 1 = any direction
    float startSize = 0.15f;
    float endSize = 0.0f;
    float gravity = 0.0f;     // scales world gravity
    int32_t burstCount = 20;  // particles of play()
    bool emitting = false;    // continuous emission
    bool worldSpace = true;
    int32_t maxParticles = 400;  // a runaway rate never grows without bound

    void play();              // one burst of burstCount
    void stop() { emitting = false; }
    void setEmission(bool on) { emitting = on; }
    bool isEmitting() const { return emitting; }
    void emit(int32_t count);
    bool isPlaying() const { return emitting || !particles_.empty(); }

    struct Particle {
        glm::vec3 position;
        glm::vec3 velocity;
        float age;
        float life;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void onFrame() override;
    static void describe(Fields<ParticleEmitter>& f);

private:
    float random01();

    std::vector<Particle> particles_;
    float carry_ = 0.0f;
    uint32_t rng_ = 0;
};

class TrailRenderer : public Component {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.6f};
    float time = 0.4f;   // seconds a point lives
    float width = 0.5f;
    bool emitting = true;
    float minVertexDistance = 0.1f;  // a new point once the object moved this far
    // Share of `time` over which the ribbon fades in behind its object
    // (0: full strength right at it).
    float fadeIn = 0.0f;

    void setEmitting(bool on) { emitting = on; }
    void clear() { points_.clear(); }
    struct Point {
        glm::vec3 position;
        float age;
    };
    const std::vector<Point>& points() const { return points_; }

    void onFrame() override;
    static void describe(Fields<TrailRenderer>& f);

private:
    std::vector<Point> points_;
};

// On the camera: the camera shows restPosition + the current shake. A rig
// writes restPosition every physics step. The live one is the engine's
// CameraShake service, which is how game code reaches it.
class CameraShake : public Component {
public:
    glm::vec3 restPosition{0.0f};
    glm::vec3 restRotation{0.0f};  // Euler degrees
    glm::vec3 positionInfluence{0.15f, 0.15f, 0.15f};
    glm::vec3 rotationInfluence{1.0f, 1.0f, 1.0f};

    void shakeOnce(float magnitude, float roughness, float fadeInSeconds, float fadeOutSeconds);
    glm::vec3 currentOffset() const { return offset_; }
    bool shaking() const { return !shakes_.empty(); }

    void onCreate() override;
    void onDestroy() override;
    void onFrame() override;
    static void describe(Fields<CameraShake>& f);

private:
    struct Shake {
        float magnitude, roughness, fadeIn, fadeOut, age;
        float seed;
    };
    std::vector<Shake> shakes_;
    glm::vec3 offset_{0.0f};
    glm::vec3 rotOffset_{0.0f};
    float nextSeed_ = 0.0f;
    // The last turn made from Euler angles and the angles it was made from:
    // a camera at rest asks for the same one every frame.
    glm::vec3 turnAngles_{std::numeric_limits<float>::quiet_NaN()};
    glm::quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
};

// Breaks its object into physics pieces held under a root object named
// "Player_root", and deactivates the object; reset puts it back intact.
class Fracture : public Component {
public:
    std::vector<std::string> breakTags;  // contacts with these break it
    int32_t pieces = 12;
    float explodeSpeed = 3.0f;
    bool useGravity = true;
    glm::vec4 pieceColor{0.48f, 0.88f, 0.35f, 1.0f};
    float pieceMass = 0.1f;

    void fracture();
    void reset();
    void setGravity(bool on);
    bool broken() const { return broken_; }
    // The tag of the contact that broke it; empty when fracture() was called
    // directly or it is intact.
    const std::string& brokenBy() const { return brokenBy_; }
    Ref<SceneObject> piecesRoot() const { return root_; }

    void onCollisionBegin(const Collision& c) override;
    void onTriggerBegin(SceneObject& other) override;
    static void describe(Fields<Fracture>& f);

private:
    void breakOn(const std::string& tag);

    bool broken_ = false;
    std::string brokenBy_;
    Ref<SceneObject> root_;
};

// Fires its configured effect (a template) once at its object.
class EffectSpawner : public Component {
public:
    Template effect;
    glm::vec3 offset{0.0f};
    float lifetime = 2.0f;  // the effect object is destroyed after this (0: kept)

    void fire();
    // The effect object of the last fire(), while it exists.
    Ref<SceneObject> lastEffect() const { return last_; }
    static void describe(Fields<EffectSpawner>& f);

private:
    Ref<SceneObject> last_;
};

}  // namespace wobble
