#pragma once

// A narrowphase for a convex hull against a solid box, for the common case
// of a small hull on one face of a much larger box (the jelly on the road's
// ground). The general polyhedral test searches every face and edge pair of
// the two shapes for the axis of least overlap, at every step, even though
// the answer is plainly the box face under the hull; here that face is found
// from where the hull is, and the same contact clipping runs with it.
// Anywhere near an edge or corner of the box the general test decides.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

namespace wobble {

// For a hull-box or box-hull pair of solid shapes with polyhedral features:
// the face test first, the configuration's algorithm for that pair when the
// face cannot be told from the hull's place. Other pairs go straight to the
// configuration's algorithm.
class BoxFaceContactCreateFunc : public btCollisionAlgorithmCreateFunc {
public:
    explicit BoxFaceContactCreateFunc(btCollisionAlgorithmCreateFunc* general) : general_(general) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;

    // Off, every pair gets the general algorithm. Read when a pair first
    // meets, so set it before bodies are placed.
    bool enabled = true;
    // Off, the clipping is handed both whole hulls and the hulls are spanned
    // vertex by vertex, as the general test does; on, only what decides the
    // outcome. The contacts are the same bit for bit either way.
    bool narrowed = true;

private:
    btCollisionAlgorithmCreateFunc* general_;
};

}  // namespace wobble
