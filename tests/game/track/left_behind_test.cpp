#include "game/track/left_behind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/track/two_lanes_generator.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// How an entry of a placement list stands when the list is tidied, with the
// jelly at z = 100 (so 67.5 is the nearest a switched-off piece may lie and
// still be kept).
enum class Entry { Playing, LeftBehind, OffNearby, Destroyed };

struct Placed {
    testing::World w;
    std::vector<Ref<SceneObject>> list;
    std::vector<Ref<SceneObject>> kept;  // what each entry was, to compare after

    explicit Placed(const std::vector<Entry>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry e = entries[i];
            const float z = e == Entry::OffNearby ? 70.0f : 20.0f + static_cast<float>(i);
            SceneObject& o = w.scene().createObject("piece " + std::to_string(i));
            o.transform().setPosition({0.0f, 0.0f, z});
            if (e == Entry::LeftBehind || e == Entry::OffNearby) o.setActive(false);
            list.emplace_back(&o);
            if (e == Entry::Destroyed) w.scene().destroy(o);
        }
        w.frames(1);  // the destroyed ones go
        kept = list;
    }
};

TEST(ForgetLeftBehindTest, DropsOnlyTheLeadingEntriesOutOfPlayBehindTheCursor) {
    using E = Entry;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int32_t cursor;
        int32_t dropped;
    };
    const Case cases[] = {
        {"gone and left behind go", {E::LeftBehind, E::Destroyed, E::LeftBehind, E::Playing}, 3, 3},
        {"an entry still in play stops it", {E::LeftBehind, E::Playing, E::LeftBehind}, 3, 1},
        // A piece the shield switched off beside the jelly still counts for
        // the crowding check.
        {"switched off near the jelly stays", {E::OffNearby, E::LeftBehind}, 2, 0},
        {"the cursor's own entry stays", {E::LeftBehind, E::LeftBehind, E::LeftBehind}, 1, 1},
        {"nothing behind the cursor", {E::LeftBehind}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placed p(c.entries);
        int32_t cursor = c.cursor;
        forgetPassed(p.list, cursor, 100.0f);
        EXPECT_EQ(p.list.size(), c.entries.size() - static_cast<size_t>(c.dropped));
        EXPECT_EQ(cursor, c.cursor - c.dropped);
        // The survivors keep their order, and the cursor the entry it was on.
        for (size_t i = 0; i < p.list.size(); ++i)
            EXPECT_EQ(p.list[i].get(), p.kept[i + static_cast<size_t>(c.dropped)].get());
    }
}

// A resting generator's list is tidied whole, as its next enabling starts
// it afresh; a working one's is left to itself.
TEST(ForgetLeftBehindTest, OnlyARestingGeneratorsListIsTidiedByTheOther) {
    for (const bool working : {false, true}) {
        SCOPED_TRACE(working ? "working" : "resting");
        Placed p({Entry::LeftBehind, Entry::LeftBehind, Entry::Playing});
        auto* rows = p.w.scene().createObject("rows").addComponent<TwoLanesGenerator>();
        rows->setEnabled(working);
        rows->spawnedhurdles = p.list;
        rows->index = 1;
        forgetRestingList(rows, 100.0f);
        EXPECT_EQ(rows->spawnedhurdles.size(), working ? 3u : 1u);
        EXPECT_EQ(rows->index, working ? 1 : 0);
    }
}

}  // namespace
}  // namespace wobble
