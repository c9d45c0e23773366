#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class ObstacleGenerator;
class PieGenerator;
class Player;
class RigidBody;
class SoundSettings;
struct AudioClip;
struct PhysicsMaterial;

// The blows the jelly takes. A hammer handle or the couch knocks it out at
// once; a lollipop, a fist or a candy first stuns it, and only a second blow
// while it is still stunned knocks it out. A jelly that breaks apart
// deactivates its own object, which is reported here as a death too.
class Obstacles : public Component {
public:
    static constexpr float kStunSeconds = 7.5f;
    static constexpr float kKnockOutReportSeconds = 1.0f;
    static constexpr float kBrokenReportSeconds = 1.0f;
    static constexpr float kKnockOutFriction = 2.0f;

    Ref<Player> player;
    Ref<RigidBody> rb;
    std::shared_ptr<PhysicsMaterial> physic;
    Ref<SceneObject> groundSlipper;
    Ref<SceneObject> groundFriction;
    Ref<SceneObject> stars;
    Ref<SoundSettings> soundEffects;
    std::shared_ptr<AudioClip> hammer;
    // 1 while the jelly is stunned, else 0.
    int32_t collisions = 0;
    std::shared_ptr<AudioClip> cannonBallHit;
    Ref<Animator> playerAnim;
    // Switched off by a knock-out: no more hurdle batches and no more pies
    // at a jelly that is down.
    Ref<ObstacleGenerator> obg;
    Ref<PieGenerator> pieGen;

    void over();
    void reviveHammer();

    void onTriggerBegin(SceneObject& other) override;
    void onCollisionBegin(const Collision& c) override;
    void onDisable() override;
    static void describe(Fields<Obstacles>& f);

private:
    Sequence Stars();
    void knockOut(float backwardSpeed);
    void playSoundEffect(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace wobble
