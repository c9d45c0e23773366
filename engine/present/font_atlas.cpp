/*
 * Turns two font files into glyph metrics, line breaks and positioned quads. Loading reads both
 * files and records advances only; the first layout or atlas query then renders the distance
 * fields and packs them into one texture, writing sizes and atlas coordinates back into the same
 * glyph records. Text passes through UTF-8 decoding, line breaking and a pen walk, and measuring
 * shares the first two steps and the width sum, so it agrees with the layout. Metrics are kept in
 * pixels of the bake size and multiplied by px / kBakePixels at the end. Nothing useful comes out
 * before a successful load.
 */
#include "engine/present/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace wobble {

// One loaded font. The stb info keeps pointers into data, so data must not be changed or freed
// while info is in use; holding faces by unique_ptr lets ownership move without moving either.
struct FontAtlas::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 1.0f;  // font units to baked pixels
    // Descent is negative for parts below the baseline, which is why lineHeight subtracts it.
    float ascent = 0.0f, descent = 0.0f, lineGap = 0.0f;  // baked pixels
    std::map<uint32_t, Glyph> glyphs;
};

namespace {

// Everything the game's texts use: ASCII, Latin-1 and a few symbols.
std::vector<uint32_t> bakedCodepoints() {
    // A code point outside this list gets no glyph record and is drawn as '?', so a new symbol in
    // the texts must be added here.
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (uint32_t c : {0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x2190u, 0x2191u,
                       0x2192u, 0x2193u, 0x2605u, 0x2665u, 0x2713u})
        cps.push_back(c);
    return cps;
}

// An empty file counts as a failure too, so the font parser is never handed an empty buffer.
bool readFile(const std::filesystem::path& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

}  // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete Face, which
// the header only declares.
FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

FontAtlas& FontAtlas::shared() {
    static FontAtlas atlas;
    // A static initialiser runs once, so a failed load is neither retried nor logged again;
    // callers then get an atlas whose measurements are zero and whose layouts are empty.
    static const bool attempted = [] {
        std::string error;
        if (!atlas.load(WOBBLE_FONT_DIR, error)) Log::global().warning("fonts: " + error);
        return true;
    }();
    (void)attempted;
    return atlas;
}

bool FontAtlas::load(const std::filesystem::path& fontDir, std::string& error) {
    loaded_ = false;
    // Both faces are built in locals and moved into the members only after everything succeeded,
    // so the object never holds one new face beside one old one.
    auto regular = std::make_unique<Face>();
    auto bold = std::make_unique<Face>();
    const std::pair<Face*, const char*> faces[] = {{regular.get(), "DejaVuSans.ttf"},
                                                   {bold.get(), "DejaVuSans-Bold.ttf"}};
    for (auto [face, file] : faces) {
        const auto path = fontDir / file;
        if (!readFile(path, face->data)) {
            error = "cannot read " + path.string();
            return false;
        }
        if (!stbtt_InitFont(&face->info, face->data.data(), stbtt_GetFontOffsetForIndex(face->data.data(), 0))) {
            error = "not a usable TrueType font: " + path.string();
            return false;
        }
        // Maps the em square, not ascent to descent, to 48 pixels, so px in the public calls means
        // the em size.
        face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, kBakePixels);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
        face->ascent = static_cast<float>(asc) * face->scale;
        face->descent = static_cast<float>(desc) * face->scale;
        face->lineGap = static_cast<float>(gap) * face->scale;
    }

    for (auto [face, file] : faces) {
        (void)file;
        for (uint32_t cp : bakedCodepoints()) {
            const int index = stbtt_FindGlyphIndex(&face->info, static_cast<int>(cp));
            // Index 0 is the font's missing-glyph box. Skipping it lets glyph() fall back to '?',
            // while the space is kept regardless because its advance is needed.
            if (index == 0 && cp != ' ') continue;
            Glyph g;
            g.index = index;
            int adv = 0, lsb = 0;
            stbtt_GetGlyphHMetrics(&face->info, index, &adv, &lsb);
            g.advance = static_cast<float>(adv) * face->scale;
            face->glyphs[cp] = g;
        }
    }
    regular_ = std::move(regular);
    bold_ = std::move(bold);
    // An empty atlas_ is the signal for ensureAtlas() to bake again, so a reload must clear it.
    atlas_.clear();
    atlasW_ = atlasH_ = 0;
    loaded_ = true;
    return true;
}

// Distance fields take a while to compute, and measuring needs none, so
// they are made on the first layout.
void FontAtlas::ensureAtlas() const {
    // Baking happens once per load. Even with no bitmaps the height works out as (1 + 0 + 1 + 3) /
    // 4 * 4 = 4, so atlas_ is non-empty afterwards and this test holds.
    if (!loaded_ || !atlas_.empty()) return;
    struct Bitmap {
        Face* face;
        uint32_t cp;
        unsigned char* pixels;
        int w, h;
    };
    std::vector<Bitmap> bitmaps;
    for (Face* face : {regular_.get(), bold_.get()}) {
        for (auto& [cp, g] : face->glyphs) {
            int w = 0, h = 0, xoff = 0, yoff = 0;
            // The outline has value 128 and each pixel outside lowers it by 128 / 6, so the field
            // reaches 0 right at the 6 pixel padding.
            unsigned char* px = stbtt_GetGlyphSDF(&face->info, face->scale, g.index, kPadding, 128,
                                                  spreadValuePerPixel(), &w, &h, &xoff, &yoff);
            // Glyphs without an outline, such as the space, yield no bitmap; their w stays 0 and
            // layout() only advances the pen for them.
            if (!px) continue;
            g.w = w;
            g.h = h;
            g.xoff = static_cast<float>(xoff);
            g.yoff = static_cast<float>(yoff);
            bitmaps.push_back({face, cp, px, w, h});
        }
    }

    constexpr int kWidth = 1024;
    std::vector<std::pair<int, int>> placement(bitmaps.size());
    std::vector<size_t> order(bitmaps.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Tallest first, so each shelf's height is set by its first glyph and little space is lost
    // above the later ones.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bitmaps[a].h > bitmaps[b].h; });
    int x = 1, y = 1, shelf = 0;
    for (size_t i : order) {
        const Bitmap& b = bitmaps[i];
        // Starts a new shelf when the glyph and its one-texel gap do not fit: at x = 980 a width
        // of 50 gives 1031 > 1024. The gaps keep neighbouring glyphs from touching.
        if (x + b.w + 1 > kWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        // Stored under the bitmap's own index, not its sorted rank, so the copy loop below can run
        // in plain order.
        placement[i] = {x, y};
        x += b.w + 1;
        shelf = std::max(shelf, b.h);
    }
    atlasW_ = kWidth;
    // Rounds the used height up to a multiple of 4: y = 1 and shelf = 60 need 62 rows and get 64.
    atlasH_ = (y + shelf + 1 + 3) / 4 * 4;
    atlas_.assign(static_cast<size_t>(atlasW_) * static_cast<size_t>(atlasH_), 0);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const Bitmap& b = bitmaps[i];
        const auto [px, py] = placement[i];
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.pixels + row * b.w, b.w,
                        atlas_.begin() + static_cast<std::ptrdiff_t>((py + row) * atlasW_ + px));
        Glyph& g = b.face->glyphs[b.cp];
        const float W = static_cast<float>(atlasW_), H = static_cast<float>(atlasH_);
        // The bitmap's first row is its top; p0 is the lower-left corner.
        g.uv0 = {static_cast<float>(px) / W, static_cast<float>(py + b.h) / H};
        g.uv1 = {static_cast<float>(px + b.w) / W, static_cast<float>(py) / H};
        // stb allocated these pixels; they are released once copied, and the Bitmap entry must not
        // be read after this.
        stbtt_FreeSDF(b.pixels, nullptr);
    }
}

std::vector<uint32_t> FontAtlas::decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The last byte of the sequence must lie inside the string, so a character cut off at the
        // end becomes U+FFFD.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For C3 A9, C3 & 1F = 3, then 3 << 6 | 29 gives
        // E9.
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips a single byte, not the whole sequence, so a valid character right after a
            // broken lead byte is still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

const FontAtlas::Glyph* FontAtlas::glyph(const Face& face, uint32_t codepoint) const {
    if (auto it = face.glyphs.find(codepoint); it != face.glyphs.end()) return &it->second;
    if (auto it = face.glyphs.find('?'); it != face.glyphs.end()) return &it->second;
    return nullptr;
}

float FontAtlas::kern(const Face& face, const Glyph* a, const Glyph* b) const {
    // The first glyph of a line has no predecessor and gets no kerning.
    if (!a || !b) return 0.0f;
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&face.info, a->index, b->index)) * face.scale;
}

float FontAtlas::lineWidth(const Face& face, const std::vector<uint32_t>& line, float scale) const {
    float w = 0.0f;
    const Glyph* prev = nullptr;
    for (uint32_t cp : line) {
        const Glyph* g = glyph(face, cp);
        if (!g) continue;
        // Must add up the same terms as the pen in layout(), or alignment and wrapping drift from
        // what is drawn.
        w += kern(face, prev, g) + g->advance;
        prev = g;
    }
    return w * scale;
}

std::vector<std::vector<uint32_t>> FontAtlas::breakLines(const Face& face, const std::vector<uint32_t>& text,
                                                         float scale, float maxWidth) const {
    std::vector<std::vector<uint32_t>> lines;
    std::vector<uint32_t> paragraph;
    const auto flushParagraph = [&] {
        // Without a width limit a paragraph is one line, spaces untouched; measureWidth() relies
        // on this by passing 0.
        if (maxWidth <= 0.0f) {
            lines.push_back(paragraph);
            return;
        }
        std::vector<uint32_t> line;
        size_t i = 0;
        while (i <= paragraph.size()) {
            // Next word, with the spaces in front of it.
            size_t j = i;
            while (j < paragraph.size() && paragraph[j] == ' ') ++j;
            while (j < paragraph.size() && paragraph[j] != ' ') ++j;
            std::vector<uint32_t> candidate = line;
            candidate.insert(candidate.end(), paragraph.begin() + static_cast<std::ptrdiff_t>(i),
                             paragraph.begin() + static_cast<std::ptrdiff_t>(j));
            // The non-empty test lets an overlong word stay alone on its line and avoids emitting
            // a blank line before it. When "aa bb" is too wide, "aa" is emitted and the next line
            // starts at "bb", without the space.
            if (!line.empty() && lineWidth(face, candidate, scale) > maxWidth) {
                lines.push_back(line);
                line.clear();
                size_t k = i;
                while (k < j && paragraph[k] == ' ') ++k;
                line.assign(paragraph.begin() + static_cast<std::ptrdiff_t>(k),
                            paragraph.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                line = std::move(candidate);
            }
            if (j >= paragraph.size()) break;
            i = j;
        }
        lines.push_back(line);
    };
    for (uint32_t cp : text) {
        if (cp == '\n') {
            flushParagraph();
            paragraph.clear();
        } else if (cp != '\r') {
            paragraph.push_back(cp);
        }
    }
    // The last paragraph has no '\n' behind it. Empty text therefore gives one empty line, and
    // "a\n" gives two.
    flushParagraph();
    return lines;
}

float FontAtlas::lineHeight(float px, bool bold) const {
    const Face* f = bold ? bold_.get() : regular_.get();
    if (!f) return 0.0f;
    return (f->ascent - f->descent + f->lineGap) * px / kBakePixels;
}

float FontAtlas::ascent(float px, bool bold) const {
    const Face* f = bold ? bold_.get() : regular_.get();
    return f ? f->ascent * px / kBakePixels : 0.0f;
}

float FontAtlas::measureWidth(std::string_view utf8, float px, bool bold) const {
    const Face* f = bold ? bold_.get() : regular_.get();
    if (!f) return 0.0f;
    const float scale = px / kBakePixels;
    float widest = 0.0f;
    for (const auto& line : breakLines(*f, decodeUtf8(utf8), scale, 0.0f))
        widest = std::max(widest, lineWidth(*f, line, scale));
    return widest;
}

TextLayout FontAtlas::layout(std::string_view utf8, float px, bool bold, float maxWidth, float alignX,
                             float boxWidth) const {
    TextLayout out;
    const Face* f = bold ? bold_.get() : regular_.get();
    if (!f || px <= 0.0f) return out;
    ensureAtlas();
    const float scale = px / kBakePixels;
    const float lh = lineHeight(px, bold);
    const auto lines = breakLines(*f, decodeUtf8(utf8), scale, maxWidth);
    for (size_t li = 0; li < lines.size(); ++li) {
        const float w = lineWidth(*f, lines[li], scale);
        out.lineWidths.push_back(w);
        out.size.x = std::max(out.size.x, w);
        // The slack is shared out by alignX: a 120 pixel line centred in a 200 pixel box starts at
        // 40. A line wider than the box starts at a negative x unless alignX is 0.
        float pen = alignX * (boxWidth - w);
        // With y up and 0 at the block's top, the first baseline lies one ascent below it and each
        // further line one line height lower.
        const float baseline = -f->ascent * scale - static_cast<float>(li) * lh;
        const Glyph* prev = nullptr;
        for (uint32_t cp : lines[li]) {
            const Glyph* g = glyph(*f, cp);
            if (!g) continue;
            pen += kern(*f, prev, g) * scale;
            if (g->w > 0) {
                GlyphQuad q;
                // yoff counts downwards from the baseline, hence the subtraction. At scale 0.5,
                // yoff = -30 and h = 40 put the bottom 5 below the baseline and the top 15 above
                // it.
                q.p0 = {pen + g->xoff * scale, baseline - (g->yoff + static_cast<float>(g->h)) * scale};
                q.p1 = {pen + (g->xoff + static_cast<float>(g->w)) * scale, baseline - g->yoff * scale};
                q.uv0 = g->uv0;
                q.uv1 = g->uv1;
                out.quads.push_back(q);
            }
            pen += g->advance * scale;
            prev = g;
        }
    }
    out.size.y = static_cast<float>(lines.size()) * lh;
    return out;
}

}  // namespace wobble
