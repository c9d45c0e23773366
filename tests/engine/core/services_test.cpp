/*
 * Checks that services are looked up by type and kept per engine. Two engines are given different
 * services, and each must answer with the very pointer it was handed, or null for a type it has
 * not got.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace wobble {
namespace {

struct Shaker {
    int strength = 0;
};
struct Opener {};

TEST(ServicesTest, EachEngineAnswersOnlyWithWhatWasProvidedToIt) {
    Engine first;
    Engine second;
    Shaker shaker;
    Opener opener;
    EXPECT_EQ(first.services().get<Shaker>(), nullptr) << "nothing provided yet";
    first.services().provide<Shaker>(&shaker);
    second.services().provide<Opener>(&opener);
    EXPECT_EQ(first.services().get<Shaker>(), &shaker);
    EXPECT_EQ(first.services().get<Opener>(), nullptr);
    EXPECT_EQ(second.services().get<Shaker>(), nullptr) << "one engine's service is not another's";
    EXPECT_EQ(second.services().get<Opener>(), &opener);

    Shaker replacement;
    // A second provide for the same type takes the first one's place without a remove in between.
    first.services().provide<Shaker>(&replacement);
    EXPECT_EQ(first.services().get<Shaker>(), &replacement);
    first.services().remove<Shaker>();
    second.services().remove<Shaker>();  // never there: nothing happens
    EXPECT_EQ(first.services().get<Shaker>(), nullptr);
    EXPECT_EQ(second.services().get<Opener>(), &opener);
}

}  // namespace
}  // namespace wobble
