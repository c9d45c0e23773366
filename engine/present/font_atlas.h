#pragma once

// Text metrics and layout from the two UI fonts, plus a signed-distance
// glyph atlas for the renderer. Needs no graphics API, so text measuring
// works headless.

#include <cstdint>
#include <filesystem>
#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

struct GlyphQuad {
    // Pixels, y up, relative to the top-left corner of the laid-out block.
    glm::vec2 p0, p1;     // lower-left, upper-right
    glm::vec2 uv0, uv1;   // atlas coordinates matching p0, p1
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<float> lineWidths;
    glm::vec2 size{0.0f};  // widest line x number of lines * line height
};

class FontAtlas {
public:
    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // DejaVuSans.ttf and DejaVuSans-Bold.ttf from the given folder.
    bool load(const std::filesystem::path& fontDir, std::string& error);
    bool loaded() const { return loaded_; }

    // The process-wide atlas, loaded from the installed fonts on first use
    // (a missing font logs a warning once and measures as empty).
    static FontAtlas& shared();

    float lineHeight(float px, bool bold) const;
    float ascent(float px, bool bold) const;
    // Width of the widest line ('\n' separates lines).
    float measureWidth(std::string_view utf8, float px, bool bold) const;
    // Lines are broken at '\n' and, when maxWidth > 0, between words so no
    // line is wider than maxWidth (a single longer word keeps its line).
    // alignX places each line inside boxWidth: 0 left, 0.5 centre, 1 right.
    TextLayout layout(std::string_view utf8, float px, bool bold, float maxWidth, float alignX,
                      float boxWidth) const;

    // The glyph atlas: one byte per texel, 128 on a glyph's outline, falling
    // off by spreadValuePerPixel() per pixel of the baked size.
    int atlasWidth() const {
        ensureAtlas();
        return atlasW_;
    }
    int atlasHeight() const {
        ensureAtlas();
        return atlasH_;
    }
    const std::vector<uint8_t>& atlasPixels() const {
        ensureAtlas();
        return atlas_;
    }
    static constexpr float kBakePixels = 48.0f;
    static constexpr int kPadding = 6;
    static float spreadValuePerPixel() { return 128.0f / kPadding; }

    static std::vector<uint32_t> decodeUtf8(std::string_view s);

private:
    struct Glyph {
        float advance = 0.0f;    // baked pixels
        float xoff = 0.0f, yoff = 0.0f;  // bitmap offset from the pen, y down
        int w = 0, h = 0;
        glm::vec2 uv0{0.0f}, uv1{0.0f};
        int index = 0;           // glyph index in the font
    };
    struct Face;

    void ensureAtlas() const;
    const Glyph* glyph(const Face& face, uint32_t codepoint) const;
    float kern(const Face& face, const Glyph* a, const Glyph* b) const;
    std::vector<std::vector<uint32_t>> breakLines(const Face& face, const std::vector<uint32_t>& text,
                                                  float scale, float maxWidth) const;
    float lineWidth(const Face& face, const std::vector<uint32_t>& line, float scale) const;

    std::unique_ptr<Face> regular_, bold_;
    mutable std::vector<uint8_t> atlas_;
    mutable int atlasW_ = 0, atlasH_ = 0;
    bool loaded_ = false;
};

}  // namespace wobble
