#pragma once

// A narrowphase for pairs in which one side is a trigger. A trigger only
// needs to know whether it overlaps the other collider; the general convex
// test also measures how deep they overlap, which for a body passing right
// through a trigger volume costs a penetration-depth search at every step.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

class btCollisionDispatcher;
class btCollisionConfiguration;

namespace wobble {

// For one pair of shape types: trigger pairs get the overlap test; every
// other pair goes to the algorithm the configuration gave that pair before.
class TriggerOverlapCreateFunc : public btCollisionAlgorithmCreateFunc {
public:
    explicit TriggerOverlapCreateFunc(btCollisionAlgorithmCreateFunc* solid) : solid_(solid) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;

    // Off, every pair gets the solid algorithm: the same run must come out.
    // Read when a pair first meets, so set it before bodies are placed.
    bool enabled = true;

private:
    btCollisionAlgorithmCreateFunc* solid_;
};

}  // namespace wobble
