#include "game/ui/number_label.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/present/ui.h"

namespace wobble {
namespace {

// The label ends up exactly as a plain rewrite would leave it, whatever it
// held before: its own last number, another component's text, or nothing.
TEST(NumberLabelTest, ShowsTheDecimalWhateverTheLabelHeld) {
    struct Case {
        const char* before;
        int32_t value;
        const char* shown;
    };
    const Case cases[] = {
        {"", 0, "0"},
        {"12", 12, "12"},
        {"12", 13, "13"},
        {"125", 12, "12"},
        {"Go!", 7, "7"},
        {"-4", -40, "-40"},
        {"", std::numeric_limits<int32_t>::min(), "-2147483648"},
        {"", std::numeric_limits<int32_t>::max(), "2147483647"},
    };
    for (const Case& c : cases) {
        Text label;
        label.setText(c.before);
        showNumber(label, c.value);
        EXPECT_EQ(label.getText(), c.shown) << "over \"" << c.before << "\"";
    }
}

}  // namespace
}  // namespace wobble
