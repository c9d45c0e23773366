#pragma once

// GLSL sources of the renderer, written once for both GL 3.3 core and
// GLES 3.0; only the version line and the precision statements differ.

#include <string>

namespace wobble::shaders {

enum class Stage { Vertex, Fragment };

// The full source of a stage body for the given API.
std::string withHeader(const std::string& body, Stage stage, bool gles);

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
// The mesh fragment stage of see-through meshes (per-pixel rim).
extern const char* const kGlassFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kEffectVertex;
extern const char* const kEffectFragment;
extern const char* const kUiVertex;
// The UI fragment programs start with kUiCommon.
extern const char* const kUiCommon;
extern const char* const kUiShapeFragment;
extern const char* const kUiTextFragment;
extern const char* const kUiIconFragment;

// Shape ids the UI fragment shader knows (aParam.x).
enum UiShape : int {
    kSolid = 0,
    kRounded = 1,
    kCircle = 2,
    kRing = 3,
    kCoin = 4,
    kJelly = 5,
    kShield = 6,
    kPause = 7,
    kPlay = 8,
    kHeart = 9,
    kStar = 10,
    kMagnet = 11,
    kJetpack = 12,
    kClock = 13,
    kText = 20,
    kTextShadow = 21,
};

}  // namespace wobble::shaders
