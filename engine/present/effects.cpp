#include "engine/present/effects.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/render.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

constexpr glm::vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};

// Effects draw from their own generators: how many sparks a landing makes
// must never shift the game's shared random sequence.
float nextUnit(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

glm::vec3 randomDirection(uint32_t& state) {
    // Uniform on the sphere: a uniform height and a uniform angle round it.
    const float z = nextUnit(state) * 2.0f - 1.0f;
    const float a = nextUnit(state) * glm::two_pi<float>();
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

uint32_t seedFrom(uint64_t n) {
    uint32_t s = static_cast<uint32_t>(n * 2654435761u) ^ 0x9E3779B9u;
    return s ? s : 1u;
}

glm::vec3 worldGravity(Engine& engine) {
    if (auto* world = engine.services().get<PhysicsWorld>()) return world->gravity();
    return kDefaultGravity;
}

}  // namespace

float ParticleEmitter::random01() {
    if (rng_ == 0) rng_ = seedFrom(creationIndex());
    return nextUnit(rng_);
}

void ParticleEmitter::play() { emit(burstCount); }

void ParticleEmitter::emit(int32_t count) {
    const glm::vec3 origin = worldSpace ? transform().position() : glm::vec3(0.0f);
    const glm::vec3 up = worldSpace ? transform().up() : glm::vec3(0.0f, 1.0f, 0.0f);
    const float s = glm::clamp(spread, 0.0f, 1.0f);
    for (int32_t i = 0; i < count && static_cast<int32_t>(particles_.size()) < maxParticles; ++i) {
        if (rng_ == 0) rng_ = seedFrom(creationIndex());
        glm::vec3 dir = glm::mix(up, randomDirection(rng_), s);
        const float len = glm::length(dir);
        dir = len > 1e-4f ? dir / len : up;
        Particle p;
        p.position = origin;
        p.velocity = dir * speed * (0.7f + 0.3f * random01());
        p.age = 0.0f;
        p.life = std::max(lifetime * (0.8f + 0.2f * random01()), 1e-3f);
        particles_.push_back(p);
    }
}

void ParticleEmitter::onFrame() {
    const float dt = time().deltaTime();
    if (dt <= 0.0f) return;
    // Most emitters on the road sit idle between bursts: nothing to move.
    const bool flowing = emitting && rate > 0.0f;
    if (particles_.empty() && !flowing) return;
    const glm::vec3 g = worldGravity(engine()) * gravity;
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (flowing) {
        carry_ += rate * dt;
        const float whole = std::floor(carry_);
        carry_ -= whole;
        emit(static_cast<int32_t>(std::min(whole, static_cast<float>(maxParticles))));
    }
}

void ParticleEmitter::describe(Fields<ParticleEmitter>& f) {
    f.field("color", &ParticleEmitter::color);
    f.field("endColor", &ParticleEmitter::endColor);
    f.field("rate", &ParticleEmitter::rate);
    f.field("lifetime", &ParticleEmitter::lifetime);
    f.field("speed", &ParticleEmitter::speed);
    f.field("spread", &ParticleEmitter::spread);
    f.field("startSize", &ParticleEmitter::startSize);
    f.field("endSize", &ParticleEmitter::endSize);
    f.field("gravity", &ParticleEmitter::gravity);
    f.field("burstCount", &ParticleEmitter::burstCount);
    f.field("emitting", &ParticleEmitter::emitting);
    f.field("worldSpace", &ParticleEmitter::worldSpace);
    f.field("maxParticles", &ParticleEmitter::maxParticles);
    f.operation("play", &ParticleEmitter::play);
    f.operation("stop", &ParticleEmitter::stop);
}

void TrailRenderer::onFrame() {
    // The member `time` (point lifetime) hides the engine clock here.
    const float dt = Component::time().deltaTime();
    for (auto& p : points_) p.age += dt;
    std::erase_if(points_, [this](const Point& p) { return p.age >= time; });
    if (!emitting) return;
    const glm::vec3 at = transform().position();
    if (points_.empty() || glm::distance(points_.back().position, at) >= minVertexDistance)
        points_.push_back(Point{at, 0.0f});
}

void TrailRenderer::describe(Fields<TrailRenderer>& f) {
    f.field("color", &TrailRenderer::color);
    f.field("time", &TrailRenderer::time);
    f.field("width", &TrailRenderer::width);
    f.field("emitting", &TrailRenderer::emitting);
    f.field("minVertexDistance", &TrailRenderer::minVertexDistance);
    f.field("fadeIn", &TrailRenderer::fadeIn);
}

void CameraShake::onCreate() {
    engine().services().provide<CameraShake>(this);
    // A camera that no rig moves rests where the scene placed it.
    if (restPosition == glm::vec3(0.0f)) restPosition = transform().position();
    if (restRotation == glm::vec3(0.0f)) restRotation = transform().eulerAngles();
}

void CameraShake::onDestroy() {
    if (engine().services().get<CameraShake>() == this) engine().services().remove<CameraShake>();
}

void CameraShake::shakeOnce(float magnitude, float roughness, float fadeInSeconds, float fadeOutSeconds) {
    if (!std::isfinite(magnitude) || !std::isfinite(roughness) || !std::isfinite(fadeInSeconds) ||
        !std::isfinite(fadeOutSeconds) || magnitude <= 0.0f)
        return;
    fadeInSeconds = std::max(fadeInSeconds, 0.0f);
    fadeOutSeconds = std::max(fadeOutSeconds, 0.0f);
    if (fadeInSeconds + fadeOutSeconds <= 0.0f) return;
    // Each shake reads a different stretch of the noise, so two at once do
    // not simply add up to one twice as strong.
    nextSeed_ += 17.31f;
    shakes_.push_back(Shake{magnitude, std::max(roughness, 0.0f), fadeInSeconds, fadeOutSeconds, 0.0f, nextSeed_});
}

void CameraShake::onFrame() {
    const float dt = time().deltaTime();
    offset_ = glm::vec3(0.0f);
    rotOffset_ = glm::vec3(0.0f);
    for (auto& s : shakes_) s.age += dt;
    std::erase_if(shakes_, [](const Shake& s) { return s.age >= s.fadeIn + s.fadeOut; });
    // With reduced motion the shakes still run their course (so one asked
    // for just before the option was turned on ends as it would) but move
    // nothing.
    const bool still = engine().playOptions().reducedMotion;
    for (const auto& s : shakes_) {
        if (still) break;
        float env = 1.0f;
        if (s.age < s.fadeIn) {
            env = s.age / s.fadeIn;
        } else if (s.fadeOut > 0.0f) {
            env = 1.0f - (s.age - s.fadeIn) / s.fadeOut;
        }
        env = glm::clamp(env, 0.0f, 1.0f);
        env = env * env * (3.0f - 2.0f * env);
        // Smooth noise: per axis, two sines at unrelated rates. Roughness is
        // how fast it wanders: half a wave per second per unit, so even a
        // rough shake stays smooth at 30 frames a second.
        const float t = s.age * s.roughness * glm::pi<float>() + s.seed;
        auto noise = [t](float a, float b, float phase) {
            return 0.65f * std::sin(t * a + phase) + 0.35f * std::sin(t * b + 2.7f * phase);
        };
        const glm::vec3 n{noise(1.0f, 2.31f, 0.0f), noise(0.87f, 2.73f, 1.9f), noise(1.13f, 1.97f, 3.7f)};
        const glm::vec3 r{noise(0.93f, 2.11f, 5.3f), noise(1.07f, 2.57f, 0.6f), noise(0.81f, 2.89f, 4.4f)};
        offset_ += n * (s.magnitude * env) * positionInfluence;
        rotOffset_ += r * (s.magnitude * env) * rotationInfluence;
    }
    transform().setPosition(restPosition + offset_);
    const glm::vec3 angles = restRotation + rotOffset_;
    if (std::memcmp(&angles, &turnAngles_, sizeof(angles)) != 0) {
        turnAngles_ = angles;
        turn_ = Transform::fromEuler(angles);
    }
    transform().setRotation(turn_);
}

void CameraShake::describe(Fields<CameraShake>& f) {
    f.field("restPosition", &CameraShake::restPosition);
    f.field("restRotation", &CameraShake::restRotation);
    f.field("positionInfluence", &CameraShake::positionInfluence);
    f.field("rotationInfluence", &CameraShake::rotationInfluence);
}

void Fracture::fracture() {
    if (broken_ || !object().activeInHierarchy()) return;
    broken_ = true;
    const glm::vec3 centre = transform().position();
    const glm::quat rot = transform().rotation();
    const glm::vec3 extent = transform().lossyScale();
    glm::vec3 inherited{0.0f};
    if (auto* body = getComponent<RigidBody>()) inherited = body->velocity();

    SceneObject& root = scene().createObject("Player_root");
    root.transform().setPosition(centre);
    root.transform().setRotation(rot);
    root_ = Ref<SceneObject>(root);

    // The pieces fill a k*k*k grid over the object's box; which cells get a
    // piece is shuffled so a few pieces still spread over the whole shape.
    // Every piece is a rigid body; a typo in the count must not stall the world.
    const int32_t count = glm::clamp<int32_t>(pieces, 1, 125);
    int k = 1;
    while (k * k * k < count) ++k;
    std::vector<int> cells(static_cast<size_t>(k * k * k));
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int>(i);
    uint32_t rng = seedFrom(creationIndex() + 7u);
    for (size_t i = cells.size(); i > 1; --i) {
        const size_t j = static_cast<size_t>(nextUnit(rng) * static_cast<float>(i)) % i;
        std::swap(cells[i - 1], cells[j]);
    }
    const glm::vec3 cell = extent / static_cast<float>(k);
    for (int32_t i = 0; i < count; ++i) {
        const int c = cells[static_cast<size_t>(i)];
        const glm::vec3 index{static_cast<float>(c % k), static_cast<float>((c / k) % k),
                              static_cast<float>(c / (k * k))};
        const glm::vec3 local = (index - glm::vec3(static_cast<float>(k - 1) * 0.5f)) * cell;
        const glm::vec3 at = centre + rot * local;

        SceneObject& piece = scene().createObject("Piece");
        piece.transform().setParent(&root.transform(), false);
        piece.transform().setPosition(at);
        piece.transform().setRotation(rot);
        piece.transform().setLocalScale(cell * 0.9f);
        auto* mesh = piece.addComponent<MeshRenderer>();
        mesh->mesh = "box";
        mesh->color = pieceColor;
        auto* body = piece.addComponent<RigidBody>();
        body->setMass(pieceMass);
        body->setUseGravity(useGravity);
        piece.addComponent<BoxCollider>();

        // Outward from the centre and a little up, so the burst reads as a
        // splat rather than a collapse.
        glm::vec3 out = rot * local;
        out = glm::length(out) > 1e-4f ? glm::normalize(out) : randomDirection(rng);
        out = glm::normalize(out + glm::vec3(0.0f, 0.5f, 0.0f) + 0.3f * randomDirection(rng));
        body->setVelocity(inherited + out * explodeSpeed * (0.6f + 0.4f * nextUnit(rng)));
        body->setAngularVelocity(randomDirection(rng) * 6.0f);
    }
    object().setActive(false);
}

void Fracture::reset() {
    if (root_) {
        // Gone from view at once; the object itself leaves at the frame's end.
        root_->setActive(false);
        scene().destroy(*root_);
    }
    root_.reset();
    broken_ = false;
    brokenBy_.clear();
    object().setActive(true);
}

void Fracture::setGravity(bool on) {
    useGravity = on;
    if (!root_) return;
    for (Transform* child : root_->transform().children())
        if (auto* body = child->object().getComponent<RigidBody>()) body->setUseGravity(on);
}

void Fracture::breakOn(const std::string& tag) {
    if (std::find(breakTags.begin(), breakTags.end(), tag) == breakTags.end()) return;
    if (broken_ || !object().activeInHierarchy()) return;
    // Known before the object goes inactive, so whoever hears of that can
    // tell what broke it.
    brokenBy_ = tag;
    fracture();
}

void Fracture::onCollisionBegin(const Collision& c) { breakOn(c.otherTag); }

void Fracture::onTriggerBegin(SceneObject& other) { breakOn(other.tag()); }

void Fracture::describe(Fields<Fracture>& f) {
    f.field("breakTags", &Fracture::breakTags);
    f.field("pieces", &Fracture::pieces);
    f.field("explodeSpeed", &Fracture::explodeSpeed);
    f.property("useGravity", &Fracture::setGravity);
    f.field("pieceColor", &Fracture::pieceColor);
    f.field("pieceMass", &Fracture::pieceMass);
    f.operation("fracture", &Fracture::fracture);
    f.operation("reset", &Fracture::reset);
}

void EffectSpawner::fire() {
    if (!effect) {
        log().warning("effect spawner on '" + object().name() + "' has no effect to fire");
        return;
    }
    last_ = scene().instantiate(effect, transform().position() + offset);
    if (last_ && lifetime > 0.0f) scene().destroy(*last_, lifetime);
}

void EffectSpawner::describe(Fields<EffectSpawner>& f) {
    f.field("effect", &EffectSpawner::effect);
    f.field("offset", &EffectSpawner::offset);
    f.field("lifetime", &EffectSpawner::lifetime);
    f.operation("fire", &EffectSpawner::fire);
}

}  // namespace wobble
