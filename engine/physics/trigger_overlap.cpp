#include "engine/physics/trigger_overlap.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <new>

namespace wobble {

namespace {

// Reports one point per step while the two shapes, margins included, are
// closer than the pair's contact threshold: the same rule the general test
// applies before it keeps a point. Only the gap between separated shapes is
// measured; shapes whose cores overlap simply touch, with no depth search.
class TriggerOverlapAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    TriggerOverlapAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                            const btCollisionObjectWrapper* body1)
        : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold) {}

    ~TriggerOverlapAlgorithm() override {
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo&, btManifoldResult* out) override {
        // Made at the first test, as the general test makes its own: the
        // dispatcher's manifold list, which the solver walks in order, keeps
        // the order it would have had.
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
            ownManifold_ = true;
        }
        out->setPersistentManifold(manifold_);
        // A trigger's point says only that the pair overlaps now.
        if (ownManifold_) manifold_->clearManifold();

        const auto* a = static_cast<const btConvexShape*>(body0->getCollisionShape());
        const auto* b = static_cast<const btConvexShape*>(body1->getCollisionShape());
        const btTransform& ta = body0->getWorldTransform();
        const btTransform& tb = body1->getWorldTransform();
        const btScalar margins = a->getMarginNonVirtual() + b->getMarginNonVirtual();

        btGjkEpaSolver2::sResults gap;
        btVector3 normalOnB(0, 1, 0);
        btVector3 pointOnB = (ta.getOrigin() + tb.getOrigin()) * btScalar(0.5);
        btScalar distance = -margins;
        // Distance() measures the shapes without their margins and fails when
        // those cores overlap (or GJK cannot tell them apart): they touch.
        if (btGjkEpaSolver2::Distance(a, ta, b, tb, tb.getOrigin() - ta.getOrigin(), gap)) {
            const btVector3 between = gap.witnesses[0] - gap.witnesses[1];
            const btScalar length = between.length();
            if (length > SIMD_EPSILON) normalOnB = between / length;
            pointOnB = gap.witnesses[1] + normalOnB * b->getMarginNonVirtual();
            distance = length - margins;
        }
        // Points beyond the manifold's breaking threshold are dropped here.
        out->addContactPoint(normalOnB, pointOnB, distance);
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return btScalar(1);
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
    }

private:
    btPersistentManifold* manifold_;
    bool ownManifold_ = false;
};

// The dispatcher's pool hands out blocks sized for Bullet's own algorithms.
static_assert(sizeof(TriggerOverlapAlgorithm) <= sizeof(btConvexConvexAlgorithm));

bool isTriggerPair(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
    return !a->getCollisionObject()->hasContactResponse() || !b->getCollisionObject()->hasContactResponse();
}

}  // namespace

btCollisionAlgorithm* TriggerOverlapCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                         const btCollisionObjectWrapper* body0,
                                                                         const btCollisionObjectWrapper* body1) {
    if (!enabled || !isTriggerPair(body0, body1) || !body0->getCollisionShape()->isConvex() ||
        !body1->getCollisionShape()->isConvex())
        return solid_->CreateCollisionAlgorithm(ci, body0, body1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlapAlgorithm));
    return new (memory) TriggerOverlapAlgorithm(ci, body0, body1);
}

}  // namespace wobble
