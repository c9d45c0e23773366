#pragma once

// Draws a scene with OpenGL 3.3 core or GLES 3.0: sky, lit primitive meshes
// with fog and the world bend, particles and trails, then every canvas.
// Owns every GPU object, so a lost context is recovered by rebuild().

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/play_options.h"
#include "engine/present/mesh_primitives.h"

namespace wobble {

class MeshRenderer;
class Scene;
class UIElement;
class FontAtlas;

// Whether a sphere `ahead` along the view from `eyePos` lies wholly behind
// the crest of the ground (at height groundY) that the world bend curves
// down, so that nothing of it can show.
bool behindCrest(glm::vec3 centre, float radius, float ahead, glm::vec3 eyePos, glm::vec3 forward, float groundY,
                 float bend);

class GlRenderer {
public:
    // Compiles every shader and uploads the meshes and the glyph atlas; the
    // context must be current. Null with a message when anything fails.
    static std::unique_ptr<GlRenderer> create(bool gles, std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Forgets every GPU object (after a context loss they are already
    // gone) and makes them again.
    bool rebuild(std::string& error);

    // Draws into the framebuffer currently bound, of the given size.
    void render(Scene& scene, glm::ivec2 size);
    // Draws a frame laid out for `size` (camera, canvases) into `pixels`
    // pixels: a lowered resolution is fewer pixels of the same picture, not
    // a different shape of it.
    void render(Scene& scene, glm::ivec2 pixels, glm::ivec2 size);

    struct Stats {
        int meshInstances = 0;
        int culled = 0;
        int fullDetail = 0;  // instances drawn with their full mesh
        int triangles = 0;
        int drawCalls = 0;
        int particles = 0;
        int uiQuads = 0;
        // Milliseconds per pass, measured only when pass timing is on.
        double meshMs = 0, skyMs = 0, effectsMs = 0, uiMs = 0;
    };
    void setPassTiming(bool on) { timePasses_ = on; }
    const Stats& stats() const { return stats_; }

private:
    GlRenderer(bool gles) : gles_(gles) {}
    bool build(std::string& error);
    void release();

    struct Instance {
        glm::mat4 model;
        glm::vec4 color;
        glm::vec4 params;  // gloss, share of light, horizon fade, rim
    };
    struct EffectVertex {
        glm::vec3 pos;
        glm::vec2 uv;
        glm::vec4 color;
    };
    struct UiVertex {
        glm::vec2 pos;
        glm::vec2 local;
        glm::vec4 color;
        glm::vec2 half;
        glm::vec4 param;
    };
    struct View {
        glm::mat4 viewProj{1.0f};
        glm::mat3 rot{1.0f};
        glm::vec3 pos{0.0f}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
        glm::vec2 tanHalf{1.0f};
        std::array<glm::vec4, 6> planes{};
        bool valid = false;
    };
    struct Look {
        glm::vec3 skyTop, skyHorizon, fogColor, ambient;
        glm::vec2 fogRange;
        float bend;
        glm::vec3 lightDir, lightColor;
        bool shadows;
        float groundY;
        // The player's colour choice (the colour-blind-safe palette).
        const ColorRemap* palette;
    };

    View makeView(Scene& scene, glm::ivec2 size) const;
    Look makeLook(Scene& scene) const;
    void drawSky(const View& v, const Look& look);
    void drawMeshes(Scene& scene, const View& v, const Look& look);
    void addMesh(const MeshRenderer& r, PrimitiveKind kind, const glm::mat4& model, const View& v, const Look& look);
    void drawTransparent(const View& v, const Look& look);
    void addShadow(const glm::mat4& model, float size, const Look& look);
    void drawShadows(const View& v, const Look& look);
    void useMeshProgram(const View& v, const Look& look, unsigned program);
    void drawInstances(size_t slot, size_t first, size_t count);
    enum class EffectKind { Trails, Particles };
    void drawEffects(Scene& scene, const View& v, const Look& look, EffectKind kind);
    void drawUi(Scene& scene, glm::ivec2 size);
    void setViewUniforms(unsigned program, const View& v, const Look& look);

    // UI building.
    void uiQuad(glm::vec4 rect, glm::vec4 color, int shape, float radius, float extra,
                float fill = 1.0f);
    void uiText(const std::string& text, glm::vec4 rect, float px, bool bold, float alignX, bool wrap,
                glm::vec4 color, bool shadow);
    void uiElement(UIElement& e);
    void uiPush(int program, const UiVertex& a, const UiVertex& b, const UiVertex& c, const UiVertex& d);

    bool gles_;
    unsigned meshProgram_ = 0, glassProgram_ = 0, skyProgram_ = 0, effectProgram_ = 0;
    std::array<unsigned, 3> uiPrograms_{};  // plain shapes, text, icons
    unsigned meshVao_ = 0, meshVbo_ = 0, meshIbo_ = 0, instanceVbo_ = 0;
    unsigned skyVao_ = 0;
    unsigned effectVao_ = 0, effectVbo_ = 0;
    unsigned uiVao_ = 0, uiVbo_ = 0;
    unsigned atlasTexture_ = 0;
    struct MeshRange {
        uint32_t firstIndex = 0, indexCount = 0;
        float radius = 1.0f;  // bounding sphere of the unit mesh
    };
    // Index kind * 2 + detail (0 full, 1 coarse).
    static constexpr size_t kMeshSlots = static_cast<size_t>(PrimitiveKind::Count) * 2;
    std::array<MeshRange, kMeshSlots> ranges_{};

    // Reused every frame, so drawing allocates nothing once warm.
    struct Opaque {
        float depth;
        Instance instance;
    };
    std::array<std::vector<Opaque>, kMeshSlots> opaque_;
    struct Transparent {
        float depth;
        size_t slot;
        Instance instance;
    };
    std::vector<Transparent> transparent_;
    std::vector<Instance> upload_;
    size_t opaqueCount_ = 0;
    std::vector<EffectVertex> effects_;
    std::vector<EffectVertex> shadows_;
    std::vector<UiVertex> ui_;
    struct UiBatch {
        int program;
        size_t first, count;
    };
    std::vector<UiBatch> uiBatches_;
    float uiPressScale_ = 1.0f;
    glm::vec2 uiPressOffset_{0.0f};
    Stats stats_;
    bool timePasses_ = false;
    double passStart_ = 0.0;
};

}  // namespace wobble
