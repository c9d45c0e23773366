/*
 * Supplies the GLSL that a renderer compiles for the sky, lit meshes, particles and UI, as bodies
 * without a version line. Bend, fog and varying declarations are macros spliced between raw
 * strings by literal concatenation, so stages that must agree share one text. The UI fragment
 * bodies for shapes, text and icons read inputs and helpers they don't declare: the common UI text
 * has to be joined in front of them first. The version header goes on last, ahead of the joined
 * body. A vertex stage's outputs have to keep the names and types its fragment stage reads, or the
 * program won't link.
 */
#include "engine/platform/gl_shaders.h"

namespace wobble::shaders {

// GLSL ES 3.00 wants #version on the very first line, and the raw strings start with a newline, so
// the header goes in front and a body must not carry a version of its own. The header takes one
// line on desktop, two in a GLES vertex stage and three in a GLES fragment stage, which shifts the
// line numbers in a compile log by that much.
std::string withHeader(const std::string& body, Stage stage, bool gles) {
    // GLSL ES 3.00 has no implicit int to float conversion, which is why the bodies write 1.0 and
    // float(cell). A body with "float x = 1;" compiles under 330 core and fails on GLES.
    std::string s = gles ? "#version 300 es\n" : "#version 330 core\n";
    // GLES fragment shaders have no default float precision, so without this line they don't
    // compile. It has to be highp: uLightColor and uFogColor are declared in both mesh stages, and
    // GLES refuses to link a uniform whose precision differs between them. Ints are mediump here
    // but highp by default in the vertex stage, so an int uniform used in both would need an
    // explicit precision.
    if (gles) s += stage == Stage::Fragment ? "precision highp float;\nprecision mediump int;\n" : "precision highp float;\n";
    s += body;
    return s;
}

// The world bend: every vertex drops by bend * d^2, d its distance ahead of
// the camera, so the road curves away toward the horizon. Shared by meshes
// and effects so particles stay on the objects they come from.
#define WOBBLE_BEND_GLSL                                             \
    "uniform vec3 uCamPos;\n"                                        \
    "uniform vec3 uCamForward;\n"                                    \
    "uniform float uBend;\n"                                         \
    "vec3 bendWorld(vec3 p) {\n"                                     \
    "    float d = max(dot(p - uCamPos, uCamForward), 0.0);\n"       \
    "    p.y -= uBend * d * d;\n"                                    \
    "    return p;\n"                                                \
    "}\n"

// Fog follows a smoothstep between the two ends of uFogRange. With a range of 20 to 60, a distance
// of 30 gives f = 0.25 and a fog share of 0.156, and 40 gives one half. The 0.001 floor avoids a
// division by zero when both ends are equal; the fog then starts almost as a step. The mesh vertex
// shader takes only the uniforms from here and repeats the formula, because it passes on the share
// and not a colour, so a change to the curve belongs in both places.
#define WOBBLE_FOG_GLSL                                                      \
    "uniform vec3 uFogColor;\n"                                              \
    "uniform vec2 uFogRange;\n"                                              \
    "vec3 applyFog(vec3 c, float dist) {\n"                                  \
    "    float f = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);\n" \
    "    return mix(c, uFogColor, f * f * (3.0 - 2.0 * f));\n"               \
    "}\n"

// Diffuse, ambient, rim and fog vary slowly across a primitive and are lit
// per vertex; only the gloss highlight, which is small and sharp, is worked
// out per pixel. Per-pixel shading dominates a software renderer's time.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uSkyTop;
)" WOBBLE_BEND_GLSL WOBBLE_FOG_GLSL R"(
out vec3 vNormal;
out vec3 vHalf;
out vec3 vLit;
out float vFog;
out float vAlpha;
out vec2 vSpec;  // strength, exponent
out vec3 vView;
out float vRim;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 world = (model * vec4(aPos, 1.0)).xyz;
    // Inverse-transpose of rotation * scale without a matrix inverse:
    // dividing by the squared column lengths undoes the scale twice.
    mat3 m = mat3(model);
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vec3 n = normalize(m * (aNormal / max(s2, vec3(1e-8))));
    vec3 toEye = uCamPos - world;
    vec3 v = normalize(toEye);
    vec3 l = -uLightDir;
    vec3 base = iColor.rgb;
    float lit = iParams.y;
    float ndl = dot(n, l);
    // Wrapped diffuse: the shadow side stays soft and coloured, like candy
    // lit by a bright sky.
    float diffuse = clamp((ndl + 0.45) / 1.45, 0.0, 1.0);
    vec3 ambient = uAmbient * mix(0.8, 1.05, n.y * 0.5 + 0.5);
    vec3 c = base * (ambient + uLightColor * diffuse * 0.52);
    // A light rim outlines objects against the road; surfaces facing up
    // (the road itself, seen at a grazing angle) would wash out with it.
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * (1.0 - 0.85 * max(n.y, 0.0));
    c += mix(base, uSkyTop, 0.5) * rim * 0.35;
    vLit = mix(base, c, lit);
    vNormal = n;
    vHalf = normalize(l + v);
    float gloss = iParams.x;
    vSpec = vec2(gloss * lit * smoothstep(-0.1, 0.2, ndl) * 0.85, mix(12.0, 90.0, gloss));
    float f = clamp((length(toEye) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    vFog = f * f * (3.0 - 2.0 * f);
    // A flat surface at this height, bent down by uBend * d^2, drops out of
    // sight behind itself at d = sqrt(height below the eye / uBend): there
    // it must already wear the fog colour, which is the sky's at the horizon.
    if (iParams.z > 0.5 && uBend > 1e-6) {
        float edge = sqrt(max(uCamPos.y - world.y, 0.25) / uBend);
        float ahead = max(dot(world - uCamPos, uCamForward), 0.0);
        float h = clamp((ahead - 0.4 * edge) / (0.6 * edge), 0.0, 1.0);
        vFog = max(vFog, h * h * (3.0 - 2.0 * h));
    }
    vAlpha = iColor.a;
    vView = toEye;
    vRim = iParams.w;
    gl_Position = uViewProj * vec4(bendWorld(world), 1.0);
}
)";

// The opaque and glass fragments share these inputs so that both link with the same mesh vertex
// shader; vView and vRim are read only by the glass one. vLit already holds ambient, diffuse and
// rim light but no fog. In the glass shader vRim scales how much a grazing view adds to opacity:
// with vRim 1, grazing 0.5 and alpha 0.4, fresnel is 0.25 and alpha rises to 0.55 before the
// highlight is added.
#define WOBBLE_MESH_FRAGMENT_INPUTS \
    "in vec3 vNormal;\n"            \
    "in vec3 vHalf;\n"              \
    "in vec3 vLit;\n"               \
    "in float vFog;\n"              \
    "in float vAlpha;\n"            \
    "in vec2 vSpec;\n"              \
    "in vec3 vView;\n"              \
    "in float vRim;\n"              \
    "uniform vec3 uLightColor;\n"   \
    "uniform vec3 uFogColor;\n"     \
    "out vec4 fragColor;\n"

// Interpolation shortens unit vectors, so both are normalized again; otherwise the high exponent
// would dim the highlight in the middle of large triangles. Gloss 0 gives strength 0 and no
// highlight, gloss 1 gives a strength of at most 0.85 with exponent 90. The max keeps pow away
// from negative bases, where it is undefined. Fog is mixed in after the highlight, so a fully
// fogged pixel is exactly uFogColor. Colour leaves without being multiplied by alpha, unlike the
// UI shaders' output, so the two need different blend factors.
const char* const kMeshFragment = WOBBLE_MESH_FRAGMENT_INPUTS R"(
void main() {
    float spec = pow(max(dot(normalize(vNormal), normalize(vHalf)), 0.0), vSpec.y) * vSpec.x;
    fragColor = vec4(mix(vLit + uLightColor * spec, uFogColor, vFog), vAlpha);
}
)";

// See-through things (the jelly, bubbles) cover few pixels, so they can
// afford a per-pixel fresnel: the rim, where the eye grazes the surface,
// turns lighter and more opaque, as in a real gummy, and the highlight
// shows at full strength even where the body lets the road through.
const char* const kGlassFragment = WOBBLE_MESH_FRAGMENT_INPUTS R"(
void main() {
    vec3 n = normalize(vNormal);
    float spec = pow(max(dot(n, normalize(vHalf)), 0.0), vSpec.y) * vSpec.x;
    float grazing = 1.0 - max(dot(n, normalize(vView)), 0.0);
    float fresnel = vRim * grazing * grazing;
    vec3 rimColor = mix(vLit, vec3(1.0), 0.55);
    vec3 c = mix(vLit, rimColor, clamp(fresnel * 1.6, 0.0, 1.0)) + uLightColor * spec;
    float a = clamp(vAlpha + fresnel * (1.0 - vAlpha) + spec * 0.8, 0.0, 1.0);
    fragColor = vec4(mix(c, uFogColor, vFog), a);
}
)";

// The sky's gradient is worked out per vertex of a screen-covering grid:
// it changes slowly over the screen, and per-pixel work is what a software
// rasteriser pays most for.
const char* const kSkyVertex = R"(
uniform mat3 uCamRot;
uniform vec2 uTanHalf;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform ivec2 uGrid;
out vec3 vColor;
void main() {
    int cell = gl_VertexID / 6;
    int corner = gl_VertexID - cell * 6;
    // Two triangles per cell: corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
    int cx = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    int cy = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    vec2 p = vec2(float(cell - (cell / uGrid.x) * uGrid.x + cx) / float(uGrid.x),
                  float(cell / uGrid.x + cy) / float(uGrid.y)) * 2.0 - 1.0;
    vec3 dir = normalize(uCamRot * vec3(p * uTanHalf, 1.0));
    vColor = mix(uSkyHorizon, uSkyTop, smoothstep(-0.02, 0.55, dir.y));
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The colour is blended between grid corners that the vertex stage derives from gl_VertexID alone,
// so the draw needs no attributes but exactly 6 * uGrid.x * uGrid.y vertices. With a 4 by 3 grid
// that is 72; vertex 31 is corner 1 of cell 5, which lands at column 2, row 1, or (0, -0.33) on
// screen. The sky sits at depth 1, the far plane, so a strict "less" depth test would reject it
// against a buffer cleared to 1.
const char* const kSkyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

// Positions arrive in world space, with no model matrix, so quads must already be expanded and
// turned to face the camera where that is wanted. The distance for fog is taken before the bend,
// as for meshes, so a particle and an object at the same spot fog alike. With uBend 0.001, a point
// 50 ahead drops by 2.5; points behind the camera have d clamped to 0 and don't move.
const char* const kEffectVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
)" WOBBLE_BEND_GLSL R"(
out vec2 vUv;
out vec4 vColor;
out float vDist;
void main() {
    vUv = aUv;
    vColor = aColor;
    vDist = length(aPos - uCamPos);
    gl_Position = uViewProj * vec4(bendWorld(aPos), 1.0);
}
)";

// Alpha is full up to a uv length of 0.55, half at 0.775 and zero from 1, so a quad with uv from
// -1 to 1 shows a disc and its corners, at length 1.41, are cut. The discard threshold lies below
// 1/255, too faint to matter in an 8-bit target, and discarded pixels write no depth either. Fog
// changes the colour but not the alpha, so distant effects take on the fog colour instead of
// thinning out.
const char* const kEffectFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vDist;
)" WOBBLE_FOG_GLSL R"(
out vec4 fragColor;
void main() {
    // Round soft particles; trails use uv.x = 0 and soften across only.
    float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, length(vUv)));
    if (a <= 0.003) discard;
    fragColor = vec4(applyFog(vColor.rgb, vDist), a);
}
)";

// Maps (0, 0) to the bottom left and uScreen to the top right, y upward: on an 800 by 600 screen
// (200, 450) becomes (-0.5, 0.5). Only the ratio counts, so uScreen must be in the units of aPos,
// whatever the viewport's pixel count. Depth is the same everywhere, so overlap is settled by draw
// order. aHalf and the shape number in aParam.x must be equal at all corners of a quad, since they
// are interpolated; text varies aParam.zw to carry its atlas coordinates.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aHalf;
layout(location = 4) in vec4 aParam;
uniform vec2 uScreen;
out vec2 vLocal;
out vec4 vColor;
out vec2 vHalf;
out vec4 vParam;
void main() {
    vLocal = aLocal;
    vColor = aColor;
    vHalf = aHalf;
    vParam = aParam;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Every sprite is a signed distance (negative inside) turned into coverage
// with a one-pixel ramp, so edges stay smooth at any size. Colours leave
// premultiplied by alpha. Plain cards, text and icons are three programs: a
// software rasteriser runs every branch of a shader for every pixel, and
// the full-screen dims and cards must not pay for the icons.
const char* const kUiCommon = R"(
in vec2 vLocal;
in vec4 vColor;
in vec2 vHalf;
in vec4 vParam;
out vec4 fragColor;

float cover(float d) {
    float w = max(fwidth(d), 1e-5);
    return clamp(0.5 - d / w, 0.0, 1.0);
}
float sdBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}
)";

// Shape 1 is a rounded box, 2 a disc, 3 a ring, and other numbers fill the quad. Adding 0.5 before
// the cast rounds an interpolated 2.999 to 3. The box radius is capped at the shorter half side,
// so a 100 by 20 half size with radius 30 becomes a pill of radius 20. A ring of radius 50 with
// thickness 0 falls back to 10 and covers 40 to 50. vParam.z of 0.1 shades the box from 1.1 at the
// top to 0.9 at the bottom.
const char* const kUiShapeFragment = R"(
void main() {
    int shape = int(vParam.x + 0.5);
    float a = 1.0;
    vec3 c = vColor.rgb;
    if (shape == 1) {
        c *= 1.0 + vParam.z * (vLocal.y / max(vHalf.y, 1.0));
        a = cover(sdBox(vLocal, vHalf, min(vParam.y, min(vHalf.x, vHalf.y))));
    } else if (shape == 2) {
        a = cover(length(vLocal) - min(vHalf.x, vHalf.y));
    } else if (shape == 3) {
        float r = min(vHalf.x, vHalf.y);
        float t = vParam.y > 0.0 ? vParam.y : r * 0.2;
        a = cover(abs(length(vLocal) - (r - t * 0.5)) - t * 0.5);
    }
    fragColor = vec4(c, 1.0) * (a * vColor.a);
}
)";

// The atlas value grows inward and is 0.502 on the outline. If the two scales multiply to 10,
// samples of 0.552, 0.502 and 0.452 give d of -0.5, 0 and 0.5, so fill of 1, 0.5 and 0. vHalf.x is
// not a size here: it is the blur width when vParam.x exceeds 20.5, else the outline width. The
// 0.5 floor keeps smoothstep's edges apart, as equal edges are undefined. The step removes the
// outline at width 0, where it would leave a dark fringe.
const char* const kUiTextFragment = R"(
uniform sampler2D uAtlas;
uniform float uSdfUnitsPerPixel;
void main() {
    // Distance in screen pixels from the glyph outline (negative inside).
    float sd = texture(uAtlas, vParam.zw).r;
    float d = (0.502 - sd) * uSdfUnitsPerPixel * vParam.y;
    vec4 o;
    if (vParam.x > 20.5) {
        float soft = max(vHalf.x, 0.5);
        o = vec4(vColor.rgb, 1.0) * (1.0 - smoothstep(-soft, soft, d));
    } else {
        float fill = clamp(0.5 - d, 0.0, 1.0);
        float outline = clamp(0.5 - (d - vHalf.x), 0.0, 1.0) * step(0.01, vHalf.x);
        o = vec4(0.16, 0.07, 0.2, 1.0) * 0.55 * outline;
        o = vec4(vColor.rgb, 1.0) * fill + o * (1.0 - fill);
    }
    fragColor = o * vColor.a;
}
)";

// Icons are drawn in units of the shorter half side, y up, and layered back to front, so the order
// of the over calls matters. Adding to a distance shrinks the shape: the coin's disc at 0.96 under
// one at 0.84 leaves a rim 0.12 wide. Some distances are only approximate, such as the stretched
// glints, but cover divides by the screen-space rate of change, so edges stay about a pixel soft.
// sdTriangle accepts either winding. An unlisted shape number leaves the pixel fully transparent.
const char* const kUiIconFragment = R"(
float sdSegment(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h);
}
float sdTriangle(vec2 p, vec2 a, vec2 b, vec2 c) {
    float d = min(min(sdSegment(p, a, b), sdSegment(p, b, c)), sdSegment(p, c, a));
    float s1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    float s2 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    float s3 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    bool inside = (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
    return inside ? -d : d;
}
float sdStar(vec2 p, float r, float inner) {
    const float an = 3.14159265 / 5.0;
    float a = atan(p.x, p.y);
    float b = mod(a + an, 2.0 * an) - an;
    vec2 q = length(p) * vec2(cos(b), abs(sin(b)));
    vec2 A = vec2(r, 0.0);
    vec2 B = r * inner * vec2(cos(an), sin(an));
    vec2 e = B - A, w = q - A;
    float h = clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    float d = length(w - e * h);
    return (e.x * w.y - e.y * w.x) > 0.0 ? -d : d;
}
mat2 rot45() { return mat2(0.70710678, -0.70710678, 0.70710678, 0.70710678); }
float sdHeart(vec2 q) {
    vec2 p = q / 1.3 + vec2(0.0, -0.19);
    float square = sdBox(rot45() * (p - vec2(0.0, -0.25)), vec2(0.424), 0.04);
    float left = length(p - vec2(-0.3, 0.05)) - 0.424;
    float right = length(p - vec2(0.3, 0.05)) - 0.424;
    return min(square, min(left, right)) * 1.3;
}
float sdShield(vec2 q) {
    float top = sdBox(q - vec2(0.0, 0.38), vec2(0.74, 0.5), 0.14);
    float w = 0.74 * (1.0 - pow(clamp(-q.y / 0.95, 0.0, 1.0), 1.7));
    float bottom = q.y > 0.0 ? 1.0 : max(abs(q.x) - w, -q.y - 0.95);
    return min(top, bottom);
}
vec4 over(vec4 dst, vec3 c, float a) { return vec4(c * a, a) + dst * (1.0 - a); }

vec4 icon(int shape, vec2 q, vec3 base) {
    vec4 o = vec4(0.0);
    if (shape == 4) {  // coin: a rimmed disc with a slot
        float d = length(q);
        o = over(o, base * 0.78, cover(d - 0.96));
        o = over(o, base, cover(d - 0.84));
        o = over(o, base * 0.86, cover(abs(d - 0.62) - 0.05));
        o = over(o, base * 0.8, cover(sdBox(q, vec2(0.09, 0.34), 0.09)));
        o = over(o, vec3(1.0), 0.55 * cover(length((q - vec2(-0.36, 0.4)) * vec2(1.0, 1.6)) - 0.16));
    } else if (shape == 5) {  // jelly: a gummy cube with a glossy top
        o = over(o, base * 0.78, cover(sdBox(q - vec2(0.0, -0.05), vec2(0.82, 0.78), 0.3)));
        o = over(o, base, cover(sdBox(q + vec2(0.0, -0.03), vec2(0.8, 0.72), 0.28)));
        o = over(o, vec3(1.0), 0.5 * cover(sdBox(q - vec2(-0.22, 0.45), vec2(0.34, 0.1), 0.1)));
        o = over(o, base * 0.45, cover(length(q - vec2(-0.28, 0.02)) - 0.1));
        o = over(o, base * 0.45, cover(length(q - vec2(0.28, 0.02)) - 0.1));
    } else if (shape == 6) {  // shield
        float d = sdShield(q);
        o = over(o, base * 0.75, cover(d));
        o = over(o, base, cover(d + 0.12));
        o = over(o, vec3(1.0), 0.45 * cover(sdBox(q - vec2(-0.3, 0.45), vec2(0.14, 0.22), 0.14)));
    } else if (shape == 7) {  // pause: two rounded bars
        float d = min(sdBox(q - vec2(-0.34, 0.0), vec2(0.17, 0.62), 0.08),
                      sdBox(q - vec2(0.34, 0.0), vec2(0.17, 0.62), 0.08));
        o = over(o, base, cover(d));
    } else if (shape == 8) {  // play: a triangle pointing right
        float d = sdTriangle(q, vec2(-0.5, 0.7), vec2(-0.5, -0.7), vec2(0.72, 0.0)) - 0.06;
        o = over(o, base, cover(d));
    } else if (shape == 9) {  // heart
        float d = sdHeart(q);
        o = over(o, base, cover(d));
        o = over(o, vec3(1.0), 0.45 * cover(length((q - vec2(-0.42, 0.32)) * vec2(1.0, 1.4)) - 0.14));
    } else if (shape == 10) {  // star
        float d = sdStar(q, 0.98, 0.45) - 0.02;
        o = over(o, base * 0.82, cover(d));
        o = over(o, base, cover(d + 0.1));
    } else if (shape == 11) {  // magnet: a horseshoe with silver tips
        vec2 c = q - vec2(0.0, 0.1);
        float arch = max(abs(length(c) - 0.53) - 0.23, -c.y);
        float legs = min(sdBox(q - vec2(-0.53, -0.32), vec2(0.23, 0.42), 0.0),
                         sdBox(q - vec2(0.53, -0.32), vec2(0.23, 0.42), 0.0));
        float d = min(arch, legs);
        o = over(o, base, cover(d));
        o = over(o, vec3(0.9, 0.92, 0.95), cover(max(d, q.y + 0.45)));
        o = over(o, vec3(1.0), 0.4 * cover(abs(length(c) - 0.62) - 0.05) * step(0.2, c.y));
    } else if (shape == 12) {  // jetpack: two tanks, a strap and flames
        float tanks = min(sdBox(q - vec2(-0.31, 0.12), vec2(0.25, 0.56), 0.22),
                          sdBox(q - vec2(0.31, 0.12), vec2(0.25, 0.56), 0.22));
        float flames = min(sdTriangle(q, vec2(-0.45, -0.5), vec2(-0.17, -0.5), vec2(-0.31, -0.98)),
                           sdTriangle(q, vec2(0.17, -0.5), vec2(0.45, -0.5), vec2(0.31, -0.98)));
        vec3 orange = vec3(1.0, 0.55, 0.15);
        o = over(o, mix(orange, vec3(1.0, 0.85, 0.2), 0.3), cover(flames));
        o = over(o, base * 0.8, cover(tanks));
        o = over(o, base, cover(tanks + 0.07));
        o = over(o, orange, cover(max(tanks + 0.07, 0.42 - q.y)));
        o = over(o, base * 0.7, cover(sdBox(q - vec2(0.0, 0.05), vec2(0.5, 0.07), 0.03)));
    } else if (shape == 13) {  // clock: a rimmed dial with two hands
        float d = length(q);
        o = over(o, base * 0.75, cover(d - 0.96));
        o = over(o, vec3(1.0), cover(d - 0.76));
        float hands = min(sdSegment(q, vec2(0.0), vec2(0.0, 0.52)), sdSegment(q, vec2(0.0), vec2(0.36, -0.1)));
        o = over(o, base * 0.6, cover(hands - 0.09));
        o = over(o, base * 0.6, cover(d - 0.13));
    }
    return o;
}

void main() {
    int shape = int(vParam.x + 0.5);
    fragColor = icon(shape, vLocal / max(min(vHalf.x, vHalf.y), 1.0), vColor.rgb) * vColor.a;
}
)";

}  // namespace wobble::shaders
