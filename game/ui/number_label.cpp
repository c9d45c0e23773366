/*
 * Formats into a stack buffer and compares first, so an unchanged number never touches the label's
 * string.
 */
#include "game/ui/number_label.h"

#include <charconv>
#include <string_view>

#include "engine/present/ui.h"

namespace wobble {

void showNumber(Text& label, int32_t value) {
    // "-2147483648" is the longest: eleven characters.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars adds no terminating null, so the length comes from its end pointer.
    const std::string_view shown(digits, static_cast<size_t>(written.ptr - digits));
    if (label.text != shown) label.text.assign(shown);
}

void showNumber(const Ref<Text>& label, int32_t value) {
    if (label) showNumber(*label, value);
}

}  // namespace wobble
