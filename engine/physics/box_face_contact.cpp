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
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace wobble {

namespace {

const btConvexPolyhedron* polyhedronOf(const btCollisionShape* s) {
    if (!s->isPolyhedral()) return nullptr;
    return static_cast<const btPolyhedralConvexShape*>(s)->getConvexPolyhedron();
}

// Float rounding: half the gap between 1 and the next float.
constexpr btScalar kRounding = btScalar(1) / btScalar(1 << 24);
// Hulls with more faces than a box are narrowed before clipping.
constexpr int kBoxFaces = 6;

// The clipping picks, of one hull, the first face whose world normal has the
// largest dot with the unit axis s (toward = 1; of the reference hull the
// smallest, toward = -1), and reads nothing else of that hull but the
// face's own corners. Handed a hull of only some faces, in the same order,
// it picks the same face as long as those include every face that could
// come out best. Those are found in the hull's own frame, with the axis
// turned by the hull's inverse rotation (local): each dot there differs from
// the world one by rounding only, far below kBound for unit vectors and a
// rotation. Faces within twice (kBound + kDrift) of the best are kept, so
// the same faces serve while local stays within kDrift of where they were
// found (no dot moves by more than that). The jelly turns little on the
// ground, so they are found again only now and then; without them the
// clipping searches all of its dozens of faces at every step.
struct FaceChoice {
    static constexpr btScalar kBound = btScalar(1e-4);
    static constexpr btScalar kDrift = btScalar(0.01);

    btConvexPolyhedron narrowed;
    btVector3 foundFor{0, 0, 0};
    bool found = false;
    bool whole = false;  // every face can come out best: no gain

    const btConvexPolyhedron& facesFor(const btConvexPolyhedron& poly, const btMatrix3x3& basis, const btVector3& s,
                                       btScalar toward) {
        const btVector3 local = (s * basis) * toward;  // the basis's transpose times s
        // The bound holds for a unit axis and a rotation; anything else (a
        // pose not a number, say) goes to the whole hull, as it would have.
        if (!(std::fabs(local.length2() - btScalar(1)) < btScalar(0.01))) return poly;
        if (!found || !((local - foundFor).length2() <= kDrift * kDrift)) find(poly, local);
        return whole ? poly : narrowed;
    }

private:
    void find(const btConvexPolyhedron& poly, const btVector3& local) {
        found = true;
        foundFor = local;
        const int count = poly.m_faces.size();
        btScalar best = -BT_LARGE_FLOAT;
        for (int f = 0; f < count; ++f) best = std::max(best, dotOf(poly.m_faces[f], local));
        const btScalar floor = best - 2 * (kBound + kDrift);
        // A face whose dot is not a number is never picked, here or there.
        int kept = 0;
        for (int f = 0; f < count; ++f) kept += dotOf(poly.m_faces[f], local) >= floor ? 1 : 0;
        whole = !(best > -BT_LARGE_FLOAT) || kept == count;
        if (whole) return;
        narrowed.m_vertices.resize(0);
        narrowed.m_faces.resize(kept);
        int at = 0;
        for (int f = 0; f < count; ++f) {
            const btFace& face = poly.m_faces[f];
            if (!(dotOf(face, local) >= floor)) continue;
            btFace& copy = narrowed.m_faces[at++];
            copy.m_indices.resize(0);
            for (int k = 0; k < face.m_indices.size(); ++k) {
                copy.m_indices.push_back(narrowed.m_vertices.size());
                narrowed.m_vertices.push_back(poly.m_vertices[face.m_indices[k]]);
            }
            for (int k = 0; k < 4; ++k) copy.m_plane[k] = face.m_plane[k];
        }
    }

    static btScalar dotOf(const btFace& face, const btVector3& v) {
        return face.m_plane[0] * v.x() + face.m_plane[1] * v.y() + face.m_plane[2] * v.z();
    }
};

// A hull's extent along n, as btConvexPolyhedron::project gives it, to
// within slack either way. Projected in the hull's own frame; both ways
// are sums of a few products of corners (at most radius from the origin),
// the pose and n, each rounded a few times, so the slack is a generous
// multiple of that rounding.
struct Span {
    btScalar lo = 0, hi = 0, slack = 0;
};

// A hull's corners, with the largest distance of one from its origin, and
// the few that can be lowest or highest along a direction in the hull's own
// frame near the one they were found for: no corner's projection moves by
// more than radius times the change of a unit direction, so those within
// twice that (and the rounding) of the lowest or highest there still
// include the lowest and highest while the direction stays within kDrift.
// The jelly on the ground keeps its direction to the ground, so they are
// found again only now and then.
class Corners {
public:
    explicit Corners(const btConvexPolyhedron& poly) {
        btScalar r2 = 0;
        for (int i = 0; i < poly.m_vertices.size(); ++i) {
            points_.push_back(poly.m_vertices[i]);
            r2 = std::max(r2, poly.m_vertices[i].length2());
        }
        radius_ = std::sqrt(r2);
    }

    Span spanAlong(const btTransform& t, const btVector3& n) {
        const btVector3 local = n * t.getBasis();
        // The bounds hold for a unit direction turned by a rotation; for
        // anything else (a pose not a number, say) the span is left
        // undecided and the corners are projected the long way.
        if (!(std::fabs(local.length2() - btScalar(1)) < btScalar(0.01))) {
            const btScalar unknown = std::numeric_limits<btScalar>::quiet_NaN();
            return {unknown, unknown, unknown};
        }
        if (!found_ || !((local - foundFor_).length2() <= kDrift * kDrift)) find(local);
        btScalar lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
        for (int i : low_) lo = std::min(lo, points_[static_cast<size_t>(i)].dot(local));
        for (int i : high_) hi = std::max(hi, points_[static_cast<size_t>(i)].dot(local));
        const btVector3& o = t.getOrigin();
        const btScalar offset = o.dot(n);
        btScalar weight = 0;
        for (int k = 0; k < 3; ++k) weight += std::fabs(n[k]) * (radius_ + std::fabs(o[k]));
        return {lo + offset, hi + offset, 128 * kRounding * weight};
    }

private:
    static constexpr btScalar kDrift = btScalar(0.01);

    void find(const btVector3& local) {
        found_ = true;
        foundFor_ = local;
        btScalar lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
        for (const btVector3& p : points_) {
            lo = std::min(lo, p.dot(local));
            hi = std::max(hi, p.dot(local));
        }
        const btScalar band = 2 * radius_ * (kDrift + btScalar(1e-4));
        low_.clear();
        high_.clear();
        for (size_t i = 0; i < points_.size(); ++i) {
            const btScalar d = points_[i].dot(local);
            if (!(d > lo + band)) low_.push_back(static_cast<int>(i));
            if (!(d < hi - band)) high_.push_back(static_cast<int>(i));
        }
    }

    std::vector<btVector3> points_;
    btScalar radius_ = 0;
    std::vector<int> low_, high_;
    btVector3 foundFor_{0, 0, 0};
    bool found_ = false;
};

// What each side keeps for narrowing; the faces are narrowed only on a side
// with more faces than a box.
struct Side {
    explicit Side(const btConvexPolyhedron& poly) : corners(poly), manyFaces(poly.m_faces.size() > kBoxFaces) {}
    Corners corners;
    FaceChoice faces;
    bool manyFaces;
};

Span exactSpan(const btConvexPolyhedron& poly, const btTransform& t, const btVector3& n) {
    Span s;
    btVector3 ignored[2];
    poly.project(t, n, s.lo, s.hi, ignored[0], ignored[1]);
    return s;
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
                            const btCollisionObjectWrapper* body1, btCollisionAlgorithmCreateFunc* general,
                            bool narrowed)
        : btActivatingCollisionAlgorithm(ci, body0, body1),
          manifold_(ci.m_manifold),
          general_(general),
          narrowed_(narrowed) {
        const btConvexPolyhedron* polys[2] = {polyhedronOf(body0->getCollisionShape()),
                                              polyhedronOf(body1->getCollisionShape())};
        for (int k = 0; k < 2; ++k)
            sides_[k] = std::make_unique<Side>(*polys[k]);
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
        if (apartAlong(normal, polyA, ta, polyB, tb)) return;
        const btScalar threshold = manifold_->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
        // Scratch polygons for the clipping, kept between calls.
        static thread_local btVertexArray clipIn, clipOut;
        const btConvexPolyhedron* clipA = &polyA;
        const btConvexPolyhedron* clipB = &polyB;
        if (narrowed_) {
            // The clipping searches every face of both hulls for its pair of
            // faces and then reads only those two: handed only the faces it
            // could pick, it finds the same.
            const btVector3 s = normal.normalized();
            if (sides_[1]->manyFaces) clipB = &sides_[1]->faces.facesFor(polyB, tb.getBasis(), s, btScalar(1));
            if (sides_[0]->manyFaces) clipA = &sides_[0]->faces.facesFor(polyA, ta.getBasis(), s, btScalar(-1));
        }
        btPolyhedralContactClipping::clipHullAgainstHull(normal, *clipA, *clipB, ta, tb, btScalar(-1e30) - threshold,
                                                         threshold, clipIn, clipOut, *out);
    }

    // Whether the two hulls' extents along the normal leave a gap, exactly
    // as btConvexPolyhedron::project's extents compare. Both are first
    // spanned in their own frames; only when that leaves the answer within
    // the slack are their corners projected in the world one by one.
    bool apartAlong(const btVector3& normal, const btConvexPolyhedron& polyA, const btTransform& ta,
                    const btConvexPolyhedron& polyB, const btTransform& tb) {
        if (narrowed_) {
            const Span a = sides_[0]->corners.spanAlong(ta, normal);
            const Span b = sides_[1]->corners.spanAlong(tb, normal);
            const btScalar margin = 2 * (a.slack + b.slack);
            if (b.lo - a.hi > margin || a.lo - b.hi > margin) return true;
            if (a.hi - b.lo > margin && b.hi - a.lo > margin) return false;
        }
        const Span a = exactSpan(polyA, ta, normal);
        const Span b = exactSpan(polyB, tb, normal);
        return a.hi < b.lo || b.hi < a.lo;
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
    std::unique_ptr<Side> sides_[2];
    bool ownManifold_ = false;
    bool narrowed_ = true;
};

// The dispatcher's pool hands out blocks sized for Bullet's own algorithms.
static_assert(sizeof(BoxFaceContactAlgorithm) <= sizeof(btConvexConvexAlgorithm));

}  // namespace

btCollisionAlgorithm* BoxFaceContactCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                         const btCollisionObjectWrapper* body0,
                                                                         const btCollisionObjectWrapper* body1) {
    if (!enabled || !isBoxHullPair(body0, body1)) return general_->CreateCollisionAlgorithm(ci, body0, body1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxFaceContactAlgorithm));
    return new (memory) BoxFaceContactAlgorithm(ci, body0, body1, general_, narrowed);
}

}  // namespace wobble
