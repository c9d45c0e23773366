/*
 * Checks that an array is written inside an object under the key Items and read back equal, and
 * that text of another shape gives an empty optional instead of a partial array.
 */
#include "game/economy/json_utility_arrays.h"

#include <gtest/gtest.h>

namespace wobble {
namespace {

struct Upgrade {
    std::string name;
    int32_t level = 0;
    float price = 0.0f;
    bool operator==(const Upgrade&) const = default;
};
// The macro's reader needs every named key, so an item without level and price is refused.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Upgrade, name, level, price)

TEST(JsonUtilityArrays, ArraysTravelInsideItemsAndComeBackEqual) {
    // Both prices are exact in binary, so the text stays short and the floats compare equal after
    // the trip.
    const std::vector<Upgrade> items = {{"magnet", 3, 1500.5f}, {"booster", 1, 250.0f}};
    const std::string compact = JsonUtilityArrays::ToJson(items);
    // The library sorts object keys, hence level before name whatever the declaration order.
    EXPECT_EQ(compact, R"({"Items":[{"level":3,"name":"magnet","price":1500.5},{"level":1,"name":"booster","price":250.0}]})");
    EXPECT_EQ(JsonUtilityArrays::ToJson(items, false), compact);

    const std::string pretty = JsonUtilityArrays::ToJson(items, true);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(pretty), nlohmann::json::parse(compact));

    for (const std::string& text : {compact, pretty}) {
        const auto back = JsonUtilityArrays::FromJson<Upgrade>(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, items);
    }
}

TEST(JsonUtilityArrays, AnEmptyArrayIsNotAFailure) {
    const std::vector<int32_t> none;
    EXPECT_EQ(JsonUtilityArrays::ToJson(none), R"({"Items":[]})");
    const auto back = JsonUtilityArrays::FromJson<int32_t>(R"({"Items":[]})");
    ASSERT_TRUE(back.has_value());
    // has_value() is what tells an empty array from a failed parse.
    EXPECT_TRUE(back->empty());
}

TEST(JsonUtilityArrays, TextThatIsNotAWrappedArrayGivesNoArray) {
    // The first three do not parse; the others are valid JSON with a wrong shape, key or type, or
    // with fields missing.
    const char* broken[] = {
        "",
        "not json",
        R"({"Items":[{"name":"magnet","level":3,"price":1.0}])",  // cut short
        R"([{"name":"magnet","level":3,"price":1.0}])",           // bare array
        R"({"items":[]})",                                        // keys are case-sensitive
        R"({"Items":{"name":"magnet"}})",
        R"({"Items":[{"name":"magnet","level":"three","price":1.0}]})",
        R"({"Items":[{"name":"magnet"}]})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(JsonUtilityArrays::FromJson<Upgrade>(text).has_value());
    }
}

}  // namespace
}  // namespace wobble
