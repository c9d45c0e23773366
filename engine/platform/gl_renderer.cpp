#include "engine/platform/gl_renderer.h"

#include "engine/platform/gl_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/trigonometric.hpp>
#include <set>

#include "engine/core/log.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/gl_shaders.h"
#include "engine/present/effects.h"
#include "engine/present/font_atlas.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"

namespace wobble {

namespace {

unsigned compileStage(GLenum type, const std::string& source, std::string& error) {
    const GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned linkProgram(const std::string& vs, const std::string& fs, bool gles, const char* name, std::string& error) {
    const GLuint v = compileStage(GL_VERTEX_SHADER, shaders::withHeader(vs, shaders::Stage::Vertex, gles), error);
    if (!v) {
        error = std::string(name) + " " + error;
        return 0;
    }
    const GLuint f = compileStage(GL_FRAGMENT_SHADER, shaders::withHeader(fs, shaders::Stage::Fragment, gles), error);
    if (!f) {
        glDeleteShader(v);
        error = std::string(name) + " " + error;
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p, len, nullptr, log.data());
        error = std::string(name) + " program: " + log.c_str();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLint loc(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

const void* byteOffset(size_t n) { return reinterpret_cast<const void*>(n); }

int spriteShape(const std::string& sprite) {
    static const std::pair<const char*, int> kShapes[] = {
        {"solid", shaders::kSolid},   {"rounded", shaders::kRounded}, {"circle", shaders::kCircle},
        {"ring", shaders::kRing},     {"coin", shaders::kCoin},       {"jelly", shaders::kJelly},
        {"shield", shaders::kShield}, {"pause", shaders::kPause},     {"play", shaders::kPlay},
        {"heart", shaders::kHeart},   {"star", shaders::kStar},       {"magnet", shaders::kMagnet},
        {"jetpack", shaders::kJetpack}, {"clock", shaders::kClock},
    };
    for (const auto& [name, id] : kShapes)
        if (sprite == name) return id;
    static std::set<std::string> warned;
    if (warned.insert(sprite).second) Log::global().warning("ui: unknown sprite '" + sprite + "', drawn as a rounded card");
    return shaders::kRounded;
}

PrimitiveKind meshKind(const std::string& name) {
    PrimitiveKind k = PrimitiveKind::Box;
    if (!primitiveFromName(name, k)) {
        static std::set<std::string> warned;
        if (warned.insert(name).second) Log::global().warning("render: unknown mesh '" + name + "', drawn as a box");
    }
    return k;
}

// A colour with its alpha scaled by the hierarchy's alpha.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Radius over distance below which an object is drawn with its coarse mesh
// (about a sixteenth of the view height at the usual field of view).
constexpr float kCoarseSpan = 0.035f;

// Blob shadows: only this far ahead (the fog hides them further on), and
// for things up to this high above the ground.
constexpr float kShadowDistance = 70.0f;
constexpr float kShadowHeight = 7.0f;

glm::vec4 faded(glm::vec4 c, float alpha) { return {glm::vec3(c), c.w * alpha}; }

// The crest test assumes the ground a little lower than it is, so a road
// that dips or a field laid just under it never hides too much.
constexpr float kCrestMargin = 0.25f;

}  // namespace

// The bent ground, seen from an eye `eye` above it, rises on screen up to a
// crest at d = sqrt(eye / bend) ahead and falls away behind it: there the
// line of sight over the crest drops 2 * eye for every `crest` ahead. A
// sphere wholly past the crest whose highest bent point stays under that
// line is behind the ground. Every bound leans toward drawing: the bend
// also moves points along a downward-pitched view, which only ever lifts
// the crest and lowers what lies past it.
bool behindCrest(glm::vec3 centre, float radius, float ahead, glm::vec3 eyePos, glm::vec3 forward, float groundY,
                 float bend) {
    const float eye = eyePos.y - (groundY - kCrestMargin);
    const float pitch = -forward.y;
    if (bend <= 1e-6f || eye <= 0.0f || pitch < 0.0f) return false;
    const float crest = std::sqrt(eye / bend);
    const float nearest = ahead - radius;
    if (nearest <= crest + eye * pitch) return false;
    const float rise = centre.y + radius - bend * nearest * nearest - eyePos.y;
    if (rise >= 0.0f) return false;
    const float farthest = (ahead + radius) * (1.0f + bend * (ahead + radius) * pitch);
    return rise / farthest < -2.0f * eye / (crest + eye * pitch);
}

std::unique_ptr<GlRenderer> GlRenderer::create(bool gles, std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer(gles));
    if (!r->build(error)) return nullptr;
    return r;
}

GlRenderer::~GlRenderer() { release(); }

bool GlRenderer::rebuild(std::string& error) {
    release();
    return build(error);
}

void GlRenderer::release() {
    for (unsigned* p : {&meshProgram_, &glassProgram_, &skyProgram_, &effectProgram_, &uiPrograms_[0], &uiPrograms_[1], &uiPrograms_[2]}) {
        if (*p) glDeleteProgram(*p);
        *p = 0;
    }
    for (unsigned* b : {&meshVbo_, &meshIbo_, &instanceVbo_, &effectVbo_, &uiVbo_}) {
        if (*b) glDeleteBuffers(1, b);
        *b = 0;
    }
    for (unsigned* a : {&meshVao_, &skyVao_, &effectVao_, &uiVao_}) {
        if (*a) glDeleteVertexArrays(1, a);
        *a = 0;
    }
    if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
    atlasTexture_ = 0;
}

bool GlRenderer::build(std::string& error) {
    using namespace shaders;
    // Only errors raised here count against the build.
    while (glGetError() != GL_NO_ERROR) {
    }
    meshProgram_ = linkProgram(kMeshVertex, kMeshFragment, gles_, "mesh", error);
    if (meshProgram_) glassProgram_ = linkProgram(kMeshVertex, kGlassFragment, gles_, "glass", error);
    if (glassProgram_) skyProgram_ = linkProgram(kSkyVertex, kSkyFragment, gles_, "sky", error);
    if (skyProgram_) effectProgram_ = linkProgram(kEffectVertex, kEffectFragment, gles_, "effect", error);
    const std::string common = kUiCommon;
    if (effectProgram_) uiPrograms_[0] = linkProgram(kUiVertex, common + kUiShapeFragment, gles_, "ui shape", error);
    if (uiPrograms_[0]) uiPrograms_[1] = linkProgram(kUiVertex, common + kUiTextFragment, gles_, "ui text", error);
    if (uiPrograms_[1]) uiPrograms_[2] = linkProgram(kUiVertex, common + kUiIconFragment, gles_, "ui icon", error);
    if (!uiPrograms_[2]) {
        release();
        return false;
    }

    // Every primitive in one vertex and one index buffer; each draw picks
    // its index range (base vertices are baked in, as GLES 3.0 lacks them).
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    for (size_t k = 0; k < ranges_.size(); ++k) {
        const PrimitiveMesh& m =
            primitiveMesh(static_cast<PrimitiveKind>(k / 2), k % 2 ? MeshDetail::Coarse : MeshDetail::Full);
        const auto base = static_cast<uint32_t>(vertices.size() / 6);
        float radius = 0.0f;
        for (size_t i = 0; i < m.positions.size(); ++i) {
            vertices.insert(vertices.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z, m.normals[i].x,
                                             m.normals[i].y, m.normals[i].z});
            radius = std::max(radius, glm::length(m.positions[i]));
        }
        ranges_[k] = {static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(m.indices.size()), radius};
        for (uint32_t i : m.indices) indices.push_back(i + base);
    }
    glGenVertexArrays(1, &meshVao_);
    glBindVertexArray(meshVao_);
    glGenBuffers(1, &meshVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), byteOffset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), byteOffset(3 * sizeof(float)));
    glGenBuffers(1, &meshIbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (GLuint a = 2; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }

    glGenVertexArrays(1, &skyVao_);

    glGenVertexArrays(1, &effectVao_);
    glBindVertexArray(effectVao_);
    glGenBuffers(1, &effectVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), byteOffset(offsetof(EffectVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), byteOffset(offsetof(EffectVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), byteOffset(offsetof(EffectVertex, color)));

    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    const std::pair<GLint, size_t> uiAttribs[] = {{2, offsetof(UiVertex, pos)},
                                                  {2, offsetof(UiVertex, local)},
                                                  {4, offsetof(UiVertex, color)},
                                                  {2, offsetof(UiVertex, half)},
                                                  {4, offsetof(UiVertex, param)}};
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, uiAttribs[i].first, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              byteOffset(uiAttribs[i].second));
    }
    glBindVertexArray(0);

    const FontAtlas& fonts = FontAtlas::shared();
    glGenTextures(1, &atlasTexture_);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fonts.loaded()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, fonts.atlasWidth(), fonts.atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     fonts.atlasPixels().data());
    } else {
        const uint8_t empty = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &empty);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while creating GPU resources";
        release();
        return false;
    }
    return true;
}

GlRenderer::View GlRenderer::makeView(Scene& scene, glm::ivec2 size) const {
    View v;
    SceneObject* camObject = scene.findWithTag("MainCamera");
    if (!camObject || size.x <= 0 || size.y <= 0) return v;
    const Camera* cam = camObject->getComponent<Camera>();
    const Camera defaults;
    const Camera& c = cam ? *cam : defaults;
    const Transform& t = camObject->transform();
    const glm::quat q = t.rotation();
    v.pos = t.position();
    v.forward = glm::normalize(q * glm::vec3(0, 0, 1));
    v.up = glm::normalize(q * glm::vec3(0, 1, 0));
    v.right = glm::normalize(q * glm::vec3(1, 0, 0));
    v.rot = glm::mat3(v.right, v.up, v.forward);
    const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
    const float fov = glm::radians(glm::clamp(c.fieldOfView, 1.0f, 179.0f));
    // The world is left-handed (+z forward, +x right); the left-handed view
    // and projection keep +x on the right of the screen.
    const glm::mat4 view = glm::lookAtLH(v.pos, v.pos + v.forward, v.up);
    const glm::mat4 proj = glm::perspectiveLH_NO(fov, aspect, std::max(c.nearClip, 0.01f),
                                                 std::max(c.farClip, c.nearClip + 0.1f));
    v.viewProj = proj * view;
    v.tanHalf = {std::tan(fov * 0.5f) * aspect, std::tan(fov * 0.5f)};
    const glm::mat4& m = v.viewProj;
    const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    v.planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    for (glm::vec4& p : v.planes) p /= glm::length(glm::vec3(p));
    v.valid = true;
    return v;
}

GlRenderer::Look GlRenderer::makeLook(Scene& scene) const {
    const RenderSettings defaults;
    const RenderSettings* rs = scene.findComponent<RenderSettings>();
    const RenderSettings& s = rs ? *rs : defaults;
    Look l;
    l.skyTop = glm::vec3(s.skyTop);
    l.skyHorizon = glm::vec3(s.skyHorizon);
    l.fogColor = glm::vec3(s.fogColor);
    l.ambient = glm::vec3(s.ambient);
    l.fogRange = {s.fogStart, s.fogEnd};
    const PlayOptions& options = scene.engine().playOptions();
    // Reduced motion keeps the road flat: no bend toward the horizon.
    l.bend = options.reducedMotion ? 0.0f : s.bend;
    l.palette = &options.palette;
    l.shadows = s.blobShadows;
    l.groundY = s.groundHeight;
    const DirectionalLight lightDefaults;
    const DirectionalLight* dl = scene.findComponent<DirectionalLight>();
    const DirectionalLight& light = dl ? *dl : lightDefaults;
    const glm::vec3 dir = glm::length(light.direction) > 1e-5f ? light.direction : lightDefaults.direction;
    l.lightDir = glm::normalize(dir);
    // A scene without a light still gets the default sun; a switched-off
    // light leaves only the ambient.
    l.lightColor = dl && !dl->enabled() ? glm::vec3(0.0f) : glm::vec3(light.color) * light.intensity;
    return l;
}

void GlRenderer::render(Scene& scene, glm::ivec2 size) { render(scene, size, size); }

void GlRenderer::render(Scene& scene, glm::ivec2 pixels, glm::ivec2 size) {
    stats_ = {};
    for (Canvas* c : scene.findComponents<Canvas>()) c->setScreenSize(glm::vec2(size));
    // Everything below is laid out for `size`; only the viewport knows how
    // many pixels it really gets.
    glViewport(0, 0, pixels.x, pixels.y);
    const Look look = makeLook(scene);
    glDepthMask(GL_TRUE);
    glClearColor(look.skyHorizon.x, look.skyHorizon.y, look.skyHorizon.z, 1.0f);
    // glClearDepthf is GLES and GL 4.1; a 3.3 core context has the double one.
    if (gles_)
        glClearDepthf(1.0f);
    else
        glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const View v = makeView(scene, size);
    // With timing on, each pass is finished before the next starts so its
    // cost can be told apart (this costs the overlap between passes).
    const auto mark = [&](double& slot) {
        if (!timePasses_) return;
        glFinish();
        const double t = nowMs();
        slot += t - passStart_;
        passStart_ = t;
    };
    if (timePasses_) {
        glFinish();
        passStart_ = nowMs();
    }
    if (v.valid) {
        drawMeshes(scene, v, look);
        mark(stats_.meshMs);
        drawShadows(v, look);
        mark(stats_.effectsMs);
        drawSky(v, look);
        mark(stats_.skyMs);
        // Trails lie on the road under and behind the see-through jelly, so
        // they go first; particles fly in front of it and go last.
        drawEffects(scene, v, look, EffectKind::Trails);
        mark(stats_.effectsMs);
        drawTransparent(v, look);
        mark(stats_.meshMs);
        drawEffects(scene, v, look, EffectKind::Particles);
        mark(stats_.effectsMs);
    }
    drawUi(scene, size);
    mark(stats_.uiMs);
    glBindVertexArray(0);
}

void GlRenderer::setViewUniforms(unsigned p, const View& v, const Look& look) {
    glUniformMatrix4fv(loc(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(loc(p, "uCamPos"), 1, glm::value_ptr(v.pos));
    glUniform3fv(loc(p, "uCamForward"), 1, glm::value_ptr(v.forward));
    glUniform1f(loc(p, "uBend"), look.bend);
    glUniform3fv(loc(p, "uFogColor"), 1, glm::value_ptr(look.fogColor));
    glUniform2fv(loc(p, "uFogRange"), 1, glm::value_ptr(look.fogRange));
}

// Drawn after the opaque meshes at the far plane, so only the pixels that
// nothing covers pay for it.
void GlRenderer::drawSky(const View& v, const Look& look) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(skyProgram_);
    glUniformMatrix3fv(loc(skyProgram_, "uCamRot"), 1, GL_FALSE, glm::value_ptr(v.rot));
    glUniform2fv(loc(skyProgram_, "uTanHalf"), 1, glm::value_ptr(v.tanHalf));
    glUniform3fv(loc(skyProgram_, "uSkyTop"), 1, glm::value_ptr(look.skyTop));
    glUniform3fv(loc(skyProgram_, "uSkyHorizon"), 1, glm::value_ptr(look.skyHorizon));
    constexpr int kColumns = 4, kRows = 32;
    glUniform2i(loc(skyProgram_, "uGrid"), kColumns, kRows);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, kColumns * kRows * 6);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    ++stats_.drawCalls;
}

// One drawn copy of a mesh: culled where the bend will put it, given a
// detail level by its size on screen, and queued with its blob shadow.
void GlRenderer::addMesh(const MeshRenderer& r, PrimitiveKind kind, const glm::mat4& model, const View& v,
                         const Look& look) {
    glm::vec3 centre(model[3]);
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    const float radius = ranges_[static_cast<size_t>(kind) * 2].radius * scale;
    const float ahead = glm::dot(centre - v.pos, v.forward);
    // Ground past the bent world's visible edge is both hidden behind the
    // nearer ground and faded into the sky: nothing of it can show.
    if (r.horizonFade && look.bend > 1e-6f) {
        const float edge = std::sqrt(std::max(v.pos.y - (centre.y - radius), 0.25f) / look.bend);
        if (ahead - radius > edge) {
            ++stats_.culled;
            return;
        }
    }
    // Opaque meshes are drawn before the ground: without this, whatever the
    // crest hides would be shaded in full and then painted over.
    if (behindCrest(centre, radius, ahead, v.pos, v.forward, look.groundY, look.bend)) {
        ++stats_.culled;
        return;
    }
    // Cull where the bend will draw it, not where it stands.
    const float d = std::max(ahead, 0.0f);
    centre.y -= look.bend * d * d;
    bool visible = true;
    for (const glm::vec4& p : v.planes)
        if (glm::dot(glm::vec3(p), centre) + p.w < -radius) {
            visible = false;
            break;
        }
    if (!visible) {
        ++stats_.culled;
        return;
    }
    // Coarse once an object spans little of the view. A long box keeps
    // its grid however far it is, so the bend can curve it.
    const float span = radius / std::max(glm::distance(centre, v.pos), 0.5f);
    const bool longBox = kind == PrimitiveKind::Box && scale > 4.0f;
    const size_t slot = static_cast<size_t>(kind) * 2 + (span < kCoarseSpan && !longBox ? 1 : 0);
    if (look.shadows && r.lit && r.shadowSize > 0.0f && kind != PrimitiveKind::Plane && ahead < kShadowDistance)
        addShadow(model, r.shadowSize, look);
    if (slot % 2 == 0) ++stats_.fullDetail;
    stats_.triangles += static_cast<int>(ranges_[slot].indexCount / 3);
    // A glowing surface keeps part of its own colour whatever the light.
    const float lit = r.lit ? 1.0f - glm::clamp(r.emission, 0.0f, 1.0f) : 0.0f;
    const Instance inst{model, look.palette->apply(r.color), {r.gloss, lit, r.horizonFade ? 1.0f : 0.0f, std::max(r.rim, 0.0f)}};
    // See-through things sort by their nearest extent: a bubble around the
    // jelly shares its centre but must be drawn over it.
    if (r.color.w < 0.999f)
        transparent_.push_back({ahead - radius, slot, inst});
    else
        opaque_[slot].push_back({ahead, inst});
}

void GlRenderer::drawMeshes(Scene& scene, const View& v, const Look& look) {
    for (auto& list : opaque_) list.clear();
    transparent_.clear();
    shadows_.clear();
    for (MeshRenderer* r : scene.findComponents<MeshRenderer>()) {
        if (!r->enabled() || r->color.w <= 0.0f) continue;
        const PrimitiveKind kind = meshKind(r->mesh);
        for (int32_t copy = 0; copy < r->copies(); ++copy) addMesh(*r, kind, r->copyMatrix(copy), v, look);
    }
    // Far to near, so see-through things blend over what lies behind them.
    std::stable_sort(transparent_.begin(), transparent_.end(),
              [](const Transparent& a, const Transparent& b) { return a.depth > b.depth; });

    // Opaque things near to far, and the ground last: hidden pixels then
    // fail the depth test before they are shaded.
    upload_.clear();
    static const std::array<size_t, kMeshSlots> order = [] {
        std::array<size_t, kMeshSlots> o{};
        size_t n = 0;
        const size_t plane = static_cast<size_t>(PrimitiveKind::Plane);
        for (size_t i = 0; i < kMeshSlots; ++i)
            if (i / 2 != plane) o[n++] = i;
        o[n++] = plane * 2;
        o[n] = plane * 2 + 1;
        return o;
    }();
    for (size_t slot : order) {
        auto& list = opaque_[slot];
        std::sort(list.begin(), list.end(), [](const Opaque& a, const Opaque& b) { return a.depth < b.depth; });
        for (const Opaque& o : list) upload_.push_back(o.instance);
    }
    for (const Transparent& t : transparent_) upload_.push_back(t.instance);
    stats_.meshInstances = static_cast<int>(upload_.size());
    opaqueCount_ = 0;
    if (upload_.empty()) return;

    opaqueCount_ = upload_.size() - transparent_.size();
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(Instance)), upload_.data(),
                 GL_STREAM_DRAW);
    useMeshProgram(v, look, meshProgram_);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    size_t first = 0;
    for (size_t slot : order) {
        if (!opaque_[slot].empty()) drawInstances(slot, first, opaque_[slot].size());
        first += opaque_[slot].size();
    }
}

void GlRenderer::useMeshProgram(const View& v, const Look& look, unsigned program) {
    glUseProgram(program);
    setViewUniforms(program, v, look);
    glUniform3fv(loc(program, "uLightDir"), 1, glm::value_ptr(look.lightDir));
    glUniform3fv(loc(program, "uLightColor"), 1, glm::value_ptr(look.lightColor));
    glUniform3fv(loc(program, "uAmbient"), 1, glm::value_ptr(look.ambient));
    glUniform3fv(loc(program, "uSkyTop"), 1, glm::value_ptr(look.skyTop));
    glBindVertexArray(meshVao_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Triangles are wound counter-clockwise about their outward normal in a
    // left-handed world, which the screen shows as clockwise.
    glFrontFace(GL_CW);
}

void GlRenderer::drawInstances(size_t slot, size_t first, size_t count) {
    const size_t base = first * sizeof(Instance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              byteOffset(base + offsetof(Instance, model) + c * sizeof(glm::vec4)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), byteOffset(base + offsetof(Instance, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), byteOffset(base + offsetof(Instance, params)));
    const MeshRange& range = ranges_[slot];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(range.indexCount), GL_UNSIGNED_INT,
                            byteOffset(range.firstIndex * sizeof(uint32_t)), static_cast<GLsizei>(count));
    ++stats_.drawCalls;
}

// A soft dark disc on the ground under an object, wider and fainter the
// higher it floats: it tells where a jumping jelly or a coin is over the
// road. Nothing is added under things that sit below the ground.
void GlRenderer::addShadow(const glm::mat4& model, float size, const Look& look) {
    const glm::vec3 centre(model[3]);
    const float height = centre.y - look.groundY;
    if (height <= 0.0f || height >= kShadowHeight) return;
    const float radius = 0.5f * std::max(glm::length(glm::vec2(model[0].x, model[0].z)),
                                         glm::length(glm::vec2(model[2].x, model[2].z)));
    if (radius <= 0.01f || radius > 3.0f) return;
    const float fade = 1.0f - height / kShadowHeight;
    const float r = radius * size * (1.1f + 0.12f * height);
    // Darkest where the object nearly touches the ground: a contact shadow
    // is what keeps a resting thing from seeming to hover.
    const float contact = 1.0f + 0.8f * glm::clamp(1.0f - (height - radius) / 0.6f, 0.0f, 1.0f);
    const glm::vec4 colour(0.32f, 0.16f, 0.26f, std::min(0.3f * fade * fade * contact, 0.55f));
    const float y = look.groundY + 0.015f;
    const glm::vec3 c(centre.x, y, centre.z);
    const glm::vec3 a = c + glm::vec3(-r, 0, -r), b = c + glm::vec3(r, 0, -r), d = c + glm::vec3(r, 0, r),
                    e = c + glm::vec3(-r, 0, r);
    shadows_.insert(shadows_.end(), {{a, {-1, -1}, colour},
                                     {b, {1, -1}, colour},
                                     {d, {1, 1}, colour},
                                     {a, {-1, -1}, colour},
                                     {d, {1, 1}, colour},
                                     {e, {-1, 1}, colour}});
}

// Before the sky: a shadow past the road's edge has nothing under it, and
// the sky, drawn only where no depth was written, paints it out.
void GlRenderer::drawShadows(const View& v, const Look& look) {
    if (shadows_.empty()) return;
    glUseProgram(effectProgram_);
    setViewUniforms(effectProgram_, v, look);
    glBindVertexArray(effectVao_);
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadows_.size() * sizeof(EffectVertex)), shadows_.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(shadows_.size()));
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

// After the sky: see-through things write no depth, so the sky would
// otherwise cover them.
void GlRenderer::drawTransparent(const View& v, const Look& look) {
    if (transparent_.empty()) return;
    useMeshProgram(v, look, glassProgram_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    size_t i = 0;
    while (i < transparent_.size()) {
        size_t j = i + 1;
        while (j < transparent_.size() && transparent_[j].slot == transparent_[i].slot) ++j;
        drawInstances(transparent_[i].slot, opaqueCount_ + i, j - i);
        i = j;
    }
    glDepthMask(GL_TRUE);
}

void GlRenderer::drawEffects(Scene& scene, const View& v, const Look& look, EffectKind kind) {
    effects_.clear();
    const auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 ua, glm::vec2 ub,
                          glm::vec2 uc, glm::vec2 ud, glm::vec4 ca, glm::vec4 cb) {
        effects_.insert(effects_.end(), {{a, ua, ca}, {b, ub, ca}, {c, uc, cb}, {a, ua, ca}, {c, uc, cb}, {d, ud, cb}});
    };
    for (ParticleEmitter* e : scene.findComponents<ParticleEmitter>()) {
        if (kind != EffectKind::Particles || !e->enabled()) continue;
        const glm::mat4 toWorld = e->transform().worldMatrix();
        for (const ParticleEmitter::Particle& p : e->particles()) {
            const float t = glm::clamp(p.age / std::max(p.life, 1e-4f), 0.0f, 1.0f);
            const float size = glm::mix(e->startSize, e->endSize, t);
            if (size <= 0.0f) continue;
            const glm::vec4 colour = glm::mix(e->color, e->endColor, t);
            const glm::vec3 at = e->worldSpace ? p.position : glm::vec3(toWorld * glm::vec4(p.position, 1.0f));
            const glm::vec3 r = v.right * (size * 0.5f), u = v.up * (size * 0.5f);
            quad(at - r - u, at + r - u, at + r + u, at - r + u, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, colour, colour);
            ++stats_.particles;
        }
    }
    for (TrailRenderer* tr : scene.findComponents<TrailRenderer>()) {
        if (kind != EffectKind::Trails || !tr->enabled()) continue;
        std::vector<TrailRenderer::Point> pts(tr->points().begin(), tr->points().end());
        // The ribbon reaches all the way to its object, not just to the last
        // point it dropped.
        if (tr->emitting) pts.push_back({tr->transform().position(), 0.0f});
        if (pts.size() < 2) continue;
        const float life = std::max(tr->time, 1e-4f);
        const auto side = [&](size_t i) {
            const glm::vec3 along = pts[std::min(i + 1, pts.size() - 1)].position - pts[i > 0 ? i - 1 : 0].position;
            glm::vec3 s = glm::cross(along, v.pos - pts[i].position);
            const float len = glm::length(s);
            const float w = tr->width * 0.5f * glm::clamp(1.0f - pts[i].age / life, 0.0f, 1.0f);
            return (len > 1e-6f ? s / len : v.right) * w;
        };
        // Fades out toward its old end and in over a short stretch behind
        // its object, so it reads as a wake, never as a slab under it.
        const auto colour = [&](size_t i) {
            glm::vec4 c = tr->color;
            const float t = pts[i].age / life;
            const float in = tr->fadeIn > 0.0f ? glm::smoothstep(0.0f, 1.0f, t / tr->fadeIn) : 1.0f;
            c.w *= glm::clamp(1.0f - t, 0.0f, 1.0f) * in;
            return c;
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const glm::vec3 s0 = side(i), s1 = side(i + 1);
            const glm::vec3 p0 = pts[i].position, p1 = pts[i + 1].position;
            quad(p0 - s0, p0 + s0, p1 + s1, p1 - s1, {0, -1}, {0, 1}, {0, 1}, {0, -1}, colour(i), colour(i + 1));
        }
    }
    if (effects_.empty()) return;
    glUseProgram(effectProgram_);
    setViewUniforms(effectProgram_, v, look);
    glBindVertexArray(effectVao_);
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effects_.size() * sizeof(EffectVertex)), effects_.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(effects_.size()));
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
}

void GlRenderer::uiPush(int program, const UiVertex& a, const UiVertex& b, const UiVertex& c, const UiVertex& d) {
    if (uiBatches_.empty() || uiBatches_.back().program != program)
        uiBatches_.push_back({program, ui_.size(), 0});
    ui_.insert(ui_.end(), {a, b, c, a, c, d});
    uiBatches_.back().count += 6;
    ++stats_.uiQuads;
}

void GlRenderer::uiQuad(glm::vec4 rect, glm::vec4 color, int shape, float radius, float extra, float fill) {
    if (rect.z <= 0.0f || rect.w <= 0.0f || color.w <= 0.0f || fill <= 0.0f) return;
    // Press animation of an enclosing button: shrink about its centre.
    rect = {glm::vec2(rect) * uiPressScale_ + uiPressOffset_, glm::vec2(rect.z, rect.w) * uiPressScale_};
    radius *= uiPressScale_;
    const glm::vec2 half(rect.z * 0.5f, rect.w * 0.5f);
    const glm::vec2 centre = glm::vec2(rect) + half;
    const float x1 = rect.x + rect.z * std::min(fill, 1.0f);
    const glm::vec4 param(static_cast<float>(shape), radius, extra, 0.0f);
    const auto vtx = [&](float x, float y) { return UiVertex{{x, y}, glm::vec2(x, y) - centre, color, half, param}; };
    const UiVertex a = vtx(rect.x, rect.y), b = vtx(x1, rect.y), c = vtx(x1, rect.y + rect.w),
                   d = vtx(rect.x, rect.y + rect.w);
    uiPush(shape <= shaders::kRing ? 0 : 2, a, b, c, d);
}

void GlRenderer::uiText(const std::string& text, glm::vec4 rect, float px, bool bold, float alignX, bool wrap,
                        glm::vec4 color, bool shadow) {
    if (text.empty() || px < 1.0f || color.w <= 0.0f) return;
    px *= uiPressScale_;
    rect = {glm::vec2(rect) * uiPressScale_ + uiPressOffset_, glm::vec2(rect.z, rect.w) * uiPressScale_};
    const TextLayout l = FontAtlas::shared().layout(text, px, bold, wrap ? rect.z : 0.0f, alignX, rect.z);
    const float top = rect.y + rect.w * 0.5f + l.size.y * 0.5f;
    const float unit = px / FontAtlas::kBakePixels;
    const auto glyphs = [&](glm::vec2 offset, glm::vec4 c, int shape, float width) {
        for (const GlyphQuad& q : l.quads) {
            const glm::vec2 p0 = glm::vec2(rect.x, top) + q.p0 + offset;
            const glm::vec2 p1 = glm::vec2(rect.x, top) + q.p1 + offset;
            const auto vtx = [&](float x, float y, float u, float v) {
                return UiVertex{{x, y}, {0, 0}, c, {width, 0}, {static_cast<float>(shape), unit, u, v}};
            };
            uiPush(1, vtx(p0.x, p0.y, q.uv0.x, q.uv0.y), vtx(p1.x, p0.y, q.uv1.x, q.uv0.y),
                   vtx(p1.x, p1.y, q.uv1.x, q.uv1.y), vtx(p0.x, p1.y, q.uv0.x, q.uv1.y));
        }
    };
    if (shadow) {
        // A soft drop shadow and a thin dark outline keep light text
        // readable over the bright sky and the road alike.
        const glm::vec4 shade(0.18f, 0.06f, 0.22f, 0.45f * color.w);
        glyphs({0.0f, -std::max(1.0f, px * 0.07f)}, shade, shaders::kTextShadow, std::max(1.0f, px * 0.08f));
    }
    glyphs({0.0f, 0.0f}, color, shaders::kText, shadow ? std::max(0.8f, px * 0.05f) : 0.0f);
}

void GlRenderer::uiElement(UIElement& e) {
    const float alpha = glm::clamp(e.effectiveAlpha(), 0.0f, 1.0f);
    if (alpha <= 0.001f) return;
    const glm::vec4 rect = e.screenRect();
    const glm::vec2 scale = e.pixelScale();

    // Pressed buttons shrink about their centres, children included:
    // p -> p * S + T, composed from the innermost button outward.
    uiPressScale_ = 1.0f;
    uiPressOffset_ = glm::vec2(0.0f);
    for (const Transform* t = &e.transform(); t; t = t->parent()) {
        if (t->object().getComponent<Canvas>()) break;
        const Button* b = t->object().getComponent<Button>();
        if (!b || b->pressScale() >= 1.0f) continue;
        const glm::vec4 br = b->screenRect();
        const glm::vec2 c = glm::vec2(br) + glm::vec2(br.z, br.w) * 0.5f;
        uiPressScale_ *= b->pressScale();
        uiPressOffset_ = c + (uiPressOffset_ - c) * b->pressScale();
    }

    if (auto* img = dynamic_cast<Image*>(&e)) {
        uiQuad(rect, faded(img->color, alpha), spriteShape(img->sprite), img->cornerRadius * scale.x, 0.0f,
               glm::clamp(img->fillAmount, 0.0f, 1.0f));
    } else if (auto* text = dynamic_cast<Text*>(&e)) {
        const float alignX = text->align == TextAlign::Left ? 0.0f : text->align == TextAlign::Right ? 1.0f : 0.5f;
        uiText(text->text, rect, text->fontSize * scale.y, text->bold, alignX, text->wrap,
               faded(text->color, alpha), text->shadow);
    } else if (auto* button = dynamic_cast<Button*>(&e)) {
        glm::vec4 colour = button->color;
        glm::vec4 labelColour = button->labelColor;
        if (!button->interactable) {
            // Greyed and faded, so an unavailable choice reads as such.
            const float grey = glm::dot(glm::vec3(colour), glm::vec3(0.3f, 0.59f, 0.11f));
            colour = glm::vec4(glm::mix(glm::vec3(colour), glm::vec3(grey), 0.65f), colour.w * 0.7f);
            labelColour.w *= 0.7f;
        }
        glm::vec4 face = rect;
        const std::string& sprite = button->sprite;
        if (sprite == "rounded" || sprite == "solid" || sprite == "circle") {
            const int shape = spriteShape(sprite);
            const float radius = std::min(24.0f * scale.x, rect.w * 0.5f);
            const float edge = 4.0f * scale.y;
            uiQuad(rect, faded(glm::vec4(glm::vec3(colour) * 0.72f, colour.w), alpha), shape, radius, 0.0f);
            face = {rect.x, rect.y + edge, rect.z, rect.w - edge};
            uiQuad(face, faded(colour, alpha), shape, radius, 0.07f);
        } else if (!sprite.empty() && sprite != "none") {
            uiQuad(rect, faded(colour, alpha), spriteShape(sprite), 0.0f, 0.0f);
        }
        uiText(button->label, face, button->fontSize * scale.y, true, 0.5f, true, faded(labelColour, alpha),
               true);
    } else if (auto* slider = dynamic_cast<Slider*>(&e)) {
        const float radius = rect.w * 0.5f;
        uiQuad(rect, faded(slider->backColor, alpha), shaders::kRounded, radius, 0.0f);
        const float fill = slider->normalizedValue();
        if (fill > 0.0f) {
            const glm::vec4 bar{rect.x, rect.y, rect.z * fill, rect.w};
            uiQuad(bar, faded(slider->fillColor, alpha), shaders::kRounded, std::min(radius, bar.z * 0.5f),
                   0.12f);
        }
    }
}

void GlRenderer::drawUi(Scene& scene, glm::ivec2 size) {
    ui_.clear();
    uiBatches_.clear();
    for (Canvas* c : canvasesInDrawOrder(scene))
        for (UIElement* e : elementsInDrawOrder(*c)) uiElement(*e);
    uiPressScale_ = 1.0f;
    uiPressOffset_ = glm::vec2(0.0f);
    if (ui_.empty()) return;
    for (unsigned p : uiPrograms_) {
        glUseProgram(p);
        glUniform2f(loc(p, "uScreen"), static_cast<float>(size.x), static_cast<float>(size.y));
    }
    glUseProgram(uiPrograms_[1]);
    glUniform1i(loc(uiPrograms_[1], "uAtlas"), 0);
    glUniform1f(loc(uiPrograms_[1], "uSdfUnitsPerPixel"), 255.0f / FontAtlas::spreadValuePerPixel());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_.size() * sizeof(UiVertex)), ui_.data(), GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const UiBatch& b : uiBatches_) {
        glUseProgram(uiPrograms_[b.program]);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
    }
}

}  // namespace wobble
