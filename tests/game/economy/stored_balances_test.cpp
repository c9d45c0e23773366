#include <gtest/gtest.h>

#include "game/economy/stored_keys.h"

namespace wobble {
namespace {

// A stored negative balance (an edited or damaged store) must not load
// without a word. No play makes one, so it is set to 0 with a warning.
TEST(StoredBalancesTest, ANegativeBalanceIsSetToZeroWithAWarning) {
    MemoryPrefs prefs;
    prefs.setInt("Coins", -5);
    prefs.setInt("Jellies", 2);
    prefs.setInt("ShieldCount", std::numeric_limits<int32_t>::min());
    prefs.setInt("Score", -1);  // not a balance: left as it is
    const auto warnings = clampNegativeBalances(prefs);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "stored balance Coins was -5, which no play can make; set it to 0");
    EXPECT_NE(warnings[1].find("ShieldCount was -2147483648"), std::string::npos) << warnings[1];
    EXPECT_EQ(prefs.getInt("Coins", -1), 0);
    EXPECT_EQ(prefs.getInt("Jellies"), 2);
    EXPECT_EQ(prefs.getInt("ShieldCount", -1), 0);
    EXPECT_EQ(prefs.getInt("Score"), -1);
    EXPECT_TRUE(clampNegativeBalances(prefs).empty());
    // Absent balances stay absent.
    MemoryPrefs fresh;
    EXPECT_TRUE(clampNegativeBalances(fresh).empty());
    EXPECT_TRUE(fresh.all().empty());
}

}  // namespace
}  // namespace wobble
