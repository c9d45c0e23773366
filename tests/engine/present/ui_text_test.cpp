/*
 * Checks text measuring and layout on the shared font atlas, using real glyph widths and no
 * window. Expected values are therefore ranges and ratios, such as double size giving double
 * width, and not exact pixels. The tests move from the width of a string, through UTF-8 decoding
 * and line breaking, to the preferred size of a Text label.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/present/font_atlas.h"
#include "engine/present/ui.h"

namespace wobble {
namespace {

// Missing fonts are reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test goes on after the failure.
const FontAtlas& fonts() {
    const FontAtlas& f = FontAtlas::shared();
    EXPECT_TRUE(f.loaded()) << "fonts missing from " << WOBBLE_FONT_DIR;
    return f;
}

// The sample has ten characters, so the bounds of 3 and 10 times the font size mean an average
// advance between 0.3 and 1 em.
TEST(TextMeasure, WidthScalesWithSizeAndBoldIsWider) {
    const FontAtlas& f = fonts();
    const float w48 = f.measureWidth("Score 1234", 48.0f, false);
    EXPECT_GT(w48, 48.0f * 3.0f);
    EXPECT_LT(w48, 48.0f * 10.0f);
    EXPECT_NEAR(f.measureWidth("Score 1234", 96.0f, false), 2.0f * w48, 0.01f * w48);
    EXPECT_GT(f.measureWidth("Score 1234", 48.0f, true), w48);
    EXPECT_FLOAT_EQ(f.measureWidth("", 48.0f, true), 0.0f);
    // The widest of several lines counts.
    EXPECT_FLOAT_EQ(f.measureWidth("ab\nScore 1234\nc", 48.0f, false), w48);
    EXPECT_GT(f.lineHeight(48.0f, false), 48.0f);
    EXPECT_LT(f.lineHeight(48.0f, false), 48.0f * 1.5f);
}

TEST(TextMeasure, Utf8DecodesAndReplacesBrokenBytes) {
    // The bytes C3 A9 give 0xC0 + 0x29 = 0xE9, and E2 80 A6 give 0x2000 + 0x26 = 0x2026.
    EXPECT_EQ(FontAtlas::decodeUtf8("a\xC3\xA9\xE2\x80\xA6"), (std::vector<uint32_t>{'a', 0xE9, 0x2026}));
    EXPECT_EQ(FontAtlas::decodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD}));
    // The literal is split because a hex escape takes every hex digit that follows, so "\xFFb"
    // would be read as one escape. The bad byte becomes one replacement character and the next
    // letter survives.
    EXPECT_EQ(FontAtlas::decodeUtf8("\xFF" "b"), (std::vector<uint32_t>{0xFFFD, 'b'}));
    // A glyph the atlas lacks still takes room (drawn as '?').
    EXPECT_GT(FontAtlas::shared().measureWidth("\xE4\xB8\xAD", 48.0f, false), 0.0f);
}

TEST(TextLayout, WrapsBetweenWordsWithinTheWidth) {
    const FontAtlas& f = fonts();
    const std::string text = "We use your data to show ads that fit you and to improve the game";
    const float maxWidth = 400.0f;
    const TextLayout l = f.layout(text, 40.0f, false, maxWidth, 0.0f, maxWidth);
    ASSERT_GE(l.lineWidths.size(), 3u);
    for (float w : l.lineWidths) EXPECT_LE(w, maxWidth);
    EXPECT_FLOAT_EQ(l.size.y, static_cast<float>(l.lineWidths.size()) * f.lineHeight(40.0f, false));
    // Padding is measured in baked pixels, so it is scaled to the font size. Quads may stick out
    // of the text box by this much, though the line widths may not.
    const float margin = FontAtlas::kPadding * 40.0f / FontAtlas::kBakePixels;
    for (const GlyphQuad& q : l.quads) {
        EXPECT_GE(q.p0.x, -margin);
        EXPECT_LE(q.p1.x, maxWidth + margin);
        EXPECT_LE(q.p1.y, 1.0f);  // below the block's top edge (y up)
        for (float uv : {q.uv0.x, q.uv0.y, q.uv1.x, q.uv1.y}) {
            EXPECT_GE(uv, 0.0f);
            EXPECT_LE(uv, 1.0f);
        }
    }
    // One word longer than the width keeps a line of its own.
    const TextLayout longWord = f.layout("Supercalifragilistic", 40.0f, false, 100.0f, 0.0f, 100.0f);
    // Words are not split, so the line count stays 1 and the reported width exceeds the limit.
    EXPECT_EQ(longWord.lineWidths.size(), 1u);
    EXPECT_GT(longWord.size.x, 100.0f);
}

TEST(TextLayout, AlignmentPlacesLinesInTheBox) {
    const FontAtlas& f = fonts();
    const float box = 600.0f;
    // Leftmost and rightmost quad edges. The start values are reversed so that the first quad
    // replaces both.
    const auto extent = [](const TextLayout& l) {
        float lo = 1e9f, hi = -1e9f;
        for (const GlyphQuad& q : l.quads) {
            lo = std::min(lo, q.p0.x);
            hi = std::max(hi, q.p1.x);
        }
        return std::pair{lo, hi};
    };
    const auto [l0, l1] = extent(f.layout("HUD", 64.0f, true, 0.0f, 0.0f, box));
    const auto [c0, c1] = extent(f.layout("HUD", 64.0f, true, 0.0f, 0.5f, box));
    const auto [r0, r1] = extent(f.layout("HUD", 64.0f, true, 0.0f, 1.0f, box));
    // Quads carry the distance field's margin beyond the glyph's ink.
    const float margin = FontAtlas::kPadding * 64.0f / FontAtlas::kBakePixels;
    EXPECT_LT(l0, 20.0f);
    EXPECT_GT(r1, box - 20.0f);
    EXPECT_LE(r1, box + margin);
    // The fifth argument of layout() places the line: 0 left, 0.5 centred, 1 right. Centred text
    // in a 600 box has its middle near 300, with some slack for uneven glyph sides.
    EXPECT_NEAR((c0 + c1) / 2.0f, box / 2.0f, 8.0f);
}

TEST(TextLayout, LabelPreferredSizeWrapsToItsRect) {
    Text t;
    t.text = "Double tap to raise a shield";
    t.fontSize = 48.0f;
    t.size = {300.0f, 100.0f};
    const glm::vec2 wrapped = t.preferredSize();
    // The same label without wrapping is one line wider than 300, which shows that the first
    // measurement really had to break the text.
    t.wrap = false;
    const glm::vec2 single = t.preferredSize();
    EXPECT_GT(wrapped.y, single.y * 1.5f);
    EXPECT_LE(wrapped.x, 300.0f);
    EXPECT_GT(single.x, 300.0f);
}

}  // namespace
}  // namespace wobble
