#include <gtest/gtest.h>

#include <optional>

#include "game/economy/stored_keys.h"

namespace wobble {
namespace {

// A store that keeps no counts: its readers must read every time.
class UncountedPrefs : public MemoryPrefs {
public:
    const uint64_t* changeCounter(std::string_view) const override { return nullptr; }
};

// What a reader keeps must never hide a write: each read after one sees it,
// whether the store counts changes or not.
TEST(KeptStored, EveryReadSeesTheLastWriteWithOrWithoutCounts) {
    MemoryPrefs counted;
    UncountedPrefs uncounted;
    for (Prefs* store : {static_cast<Prefs*>(&counted), static_cast<Prefs*>(&uncounted)}) {
        const bool counts = store == &counted;
        SCOPED_TRACE(counts ? "counted" : "uncounted");
        KeptStored<int32_t> coins{keys::Coins};
        KeptStored<std::string_view> left{keys::KeyLeft};
        StoredChanges options({keys::ReducedMotion.name, keys::KeyLeft.name});

        EXPECT_EQ(coins.read(*store), 0);
        EXPECT_EQ(left.read(*store), "a");
        EXPECT_TRUE(options.changed(*store)) << "the first question";
        EXPECT_EQ(options.changed(*store), !counts);

        store->setInt("Coins", 5);
        EXPECT_EQ(coins.read(*store), 5);
        store->setInt("Jellies", 1);
        EXPECT_EQ(coins.read(*store), 5);
        EXPECT_EQ(options.changed(*store), !counts) << "a key it does not watch";

        store->setString("KeyLeft", "j");
        EXPECT_EQ(left.read(*store), "j");
        EXPECT_TRUE(options.changed(*store));
        store->deleteKey("KeyLeft");
        EXPECT_TRUE(options.changed(*store));
        EXPECT_EQ(left.read(*store), "a");

        store->setFloat("Coins", 2.0f);
        EXPECT_EQ(coins.read(*store), 0) << "read with its own type";
    }
}

// A reader handed another store reads that one, even one made where a store
// it read before used to be.
TEST(KeptStored, AnotherStoreIsReadAfreshEvenAtTheSameAddress) {
    KeptStored<int32_t> coins{keys::Coins};
    StoredChanges watch({keys::Coins.name});
    std::optional<MemoryPrefs> slot;
    slot.emplace();
    slot->setInt("Coins", 1);
    EXPECT_EQ(coins.read(*slot), 1);
    EXPECT_TRUE(watch.changed(*slot));
    EXPECT_FALSE(watch.changed(*slot));

    const Prefs* before = &*slot;
    slot.emplace();
    ASSERT_EQ(&*slot, before);
    slot->setInt("Coins", 2);
    EXPECT_EQ(coins.read(*slot), 2);
    EXPECT_TRUE(watch.changed(*slot));

    MemoryPrefs other;
    other.setInt("Coins", 9);
    EXPECT_EQ(coins.read(other), 9);
    EXPECT_TRUE(watch.changed(other));
    EXPECT_EQ(coins.read(*slot), 2);
}

}  // namespace
}  // namespace wobble
