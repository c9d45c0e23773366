#include "engine/physics/box_face_contact.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace wobble {

namespace {

const btConvexPolyhedron* polyhedronOf(const btCollisionShape* s) {
    if (!s->isPolyhedral()) return nullptr;
    return static_cast<const btPolyhedralConvexShape*>(s)->getConvexPolyhedron();
}

bool isBoxHullPair(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
    const int ta = a->getCollisionShape()->getShapeType();
    const int tb = b->getCollisionShape()->getShapeType();
    const bool shapes = (ta == BOX_SHAPE_PROXYTYPE && tb == CONVEX_HULL_SHAPE_PROXYTYPE) ||
                        (ta == CONVEX_HULL_SHAPE_PROXYTYPE && tb == BOX_SHAPE_PROXYTYPE);
    return shapes && a->getCollisionObject()->hasContactResponse() && b->getCollisionObject()->hasContactResponse() &&
           polyhedronOf(a->getCollisionShape()) && polyhedronOf(b->getCollisionShape());
}

class BoxFaceContactAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    BoxFaceContactAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                            const btCollisionObjectWrapper* body1, btCollisionAlgorithmCreateFunc* general)
        : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), general_(general) {
        // A ball around the hull's corners, in the hull's own frame.
        const btCollisionObjectWrapper* hull =
            body0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE ? body1 : body0;
        const btConvexPolyhedron& poly = *polyhedronOf(hull->getCollisionShape());
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int i = 0; i < poly.m_vertices.size(); ++i) {
            lo.setMin(poly.m_vertices[i]);
            hi.setMax(poly.m_vertices[i]);
        }
        hullCenter_ = (lo + hi) * btScalar(0.5);
        for (int i = 0; i < poly.m_vertices.size(); ++i)
            hullReach_ = std::max(hullReach_, (poly.m_vertices[i] - hullCenter_).length());
    }

    ~BoxFaceContactAlgorithm() override {
        if (generalAlgorithm_) {
            generalAlgorithm_->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(generalAlgorithm_);
        }
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        // Made at the first test, as the general algorithm makes its own, so
        // the dispatcher's manifold list keeps the order it would have had.
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
            ownManifold_ = true;
        }
        out->setPersistentManifold(manifold_);
        btVector3 normal;
        if (faceNormal(body0, body1, normal)) {
            clipAlong(normal, body0, body1, out);
        } else {
            generalFor(body0, body1)->processCollision(body0, body1, info, out);
        }
        if (ownManifold_) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject* o0, btCollisionObject* o1, const btDispatcherInfo& info,
                                   btManifoldResult* out) override {
        return generalAlgorithm_ ? generalAlgorithm_->calculateTimeOfImpact(o0, o1, info, out) : btScalar(1);
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
    }

private:
    // The outward normal of the box face the hull lies against, oriented
    // from body1 towards body0 as the separating-axis search leaves it.
    // False unless the hull's ball lies wholly in front of one face, at
    // least its own diameter away from that face's edges: then sliding the
    // hull off along the face normal is the shortest way out of the box, so
    // that normal is the axis of least overlap, and no edge can touch.
    bool faceNormal(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                    btVector3& normal) const {
        const bool boxFirst = body0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
        const btCollisionObjectWrapper* boxW = boxFirst ? body0 : body1;
        const btCollisionObjectWrapper* hullW = boxFirst ? body1 : body0;
        const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
        const btTransform& boxPose = boxW->getWorldTransform();
        const btVector3 p = boxPose.invXform(hullW->getWorldTransform() * hullCenter_);
        const btVector3 half = box->getHalfExtentsWithMargin();
        int axis = -1;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(p[k]) >= half[k]) {
                if (axis >= 0) return false;  // beyond an edge or a corner
                axis = k;
            } else if (std::fabs(p[k]) + 2.0f * hullReach_ > half[k]) {
                return false;
            }
        }
        if (axis < 0) return false;
        // The box's own face plane, so the normal is the one the general
        // search would take for this face.
        const btConvexPolyhedron& poly = *polyhedronOf(box);
        const btScalar side = p[axis] > 0 ? btScalar(1) : btScalar(-1);
        int best = -1;
        btScalar bestDot = 0;
        for (int f = 0; f < poly.m_faces.size(); ++f) {
            const btScalar d = poly.m_faces[f].m_plane[axis] * side;
            if (d > bestDot) {
                bestDot = d;
                best = f;
            }
        }
        if (best < 0) return false;
        const btScalar* plane = poly.m_faces[best].m_plane;
        normal = boxPose.getBasis() * btVector3(plane[0], plane[1], plane[2]);
        const btConvexPolyhedron& polyA = *polyhedronOf(body0->getCollisionShape());
        const btConvexPolyhedron& polyB = *polyhedronOf(body1->getCollisionShape());
        const btVector3 between = body0->getWorldTransform() * polyA.m_localCenter -
                                  body1->getWorldTransform() * polyB.m_localCenter;
        if (between.dot(normal) < 0) normal = -normal;
        return true;
    }

    void clipAlong(const btVector3& normal, const btCollisionObjectWrapper* body0,
                   const btCollisionObjectWrapper* body1, btManifoldResult* out) {
        const btConvexPolyhedron& polyA = *polyhedronOf(body0->getCollisionShape());
        const btConvexPolyhedron& polyB = *polyhedronOf(body1->getCollisionShape());
        const btTransform& ta = body0->getWorldTransform();
        const btTransform& tb = body1->getWorldTransform();
        // Shapes apart along the normal do not touch: no point, as with the
        // general search, which stops at the first axis that separates.
        btScalar minA, maxA, minB, maxB;
        btVector3 ignored[4];
        polyA.project(ta, normal, minA, maxA, ignored[0], ignored[1]);
        polyB.project(tb, normal, minB, maxB, ignored[2], ignored[3]);
        if (maxA < minB || maxB < minA) return;
        const btScalar threshold = manifold_->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
        // Scratch polygons for the clipping, kept between calls.
        static thread_local btVertexArray clipIn, clipOut;
        btPolyhedralContactClipping::clipHullAgainstHull(normal, polyA, polyB, ta, tb, btScalar(-1e30) - threshold,
                                                         threshold, clipIn, clipOut, *out);
    }

    btCollisionAlgorithm* generalFor(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
        if (!generalAlgorithm_) {
            // It works on this pair's manifold, which stays ours to refresh
            // and to release.
            btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 1);
            ci.m_manifold = manifold_;
            generalAlgorithm_ = general_->CreateCollisionAlgorithm(ci, body0, body1);
        }
        return generalAlgorithm_;
    }

    btPersistentManifold* manifold_;
    btCollisionAlgorithmCreateFunc* general_;
    btCollisionAlgorithm* generalAlgorithm_ = nullptr;
    btVector3 hullCenter_{0, 0, 0};
    btScalar hullReach_ = 0;
    bool ownManifold_ = false;
};

// The dispatcher's pool hands out blocks sized for Bullet's own algorithms.
static_assert(sizeof(BoxFaceContactAlgorithm) <= sizeof(btConvexConvexAlgorithm));

}  // namespace

btCollisionAlgorithm* BoxFaceContactCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                         const btCollisionObjectWrapper* body0,
                                                                         const btCollisionObjectWrapper* body1) {
    if (!enabled || !isBoxHullPair(body0, body1)) return general_->CreateCollisionAlgorithm(ci, body0, body1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxFaceContactAlgorithm));
    return new (memory) BoxFaceContactAlgorithm(ci, body0, body1, general_);
}

}  // namespace wobble
