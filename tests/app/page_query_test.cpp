#include <gtest/gtest.h>

#include "app/options.h"
#include "app/web/page_query.h"

namespace wobble {
namespace {

using Args = std::vector<std::string>;

TEST(PageQueryTest, TheRunParametersBecomeTheirFlags) {
    const struct {
        const char* query;
        Args args;
    } cases[] = {
        {"?autoplay&seconds=10&seed=3", {"--autoplay", "--seconds", "10", "--seed", "3"}},
        {"autoplay=&seed=7", {"--autoplay", "--seed", "7"}},
        {"?seconds=2.5&&autoplay", {"--seconds", "2.5", "--autoplay"}},
        {"?seconds=%31%30", {"--seconds", "10"}},
        {"", {}},
        {"?", {}},
    };
    for (const auto& c : cases) {
        const auto r = argsFromPageQuery(c.query);
        EXPECT_EQ(r.error, "") << c.query;
        EXPECT_EQ(r.args, c.args) << c.query;
        EXPECT_TRUE(r.ignored.empty()) << c.query;
    }
    const auto parsed = parseOptions(argsFromPageQuery("?autoplay&seconds=10&seed=3").args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.autoplay);
    EXPECT_DOUBLE_EQ(*parsed.options.seconds, 10.0);
    EXPECT_EQ(*parsed.options.seed, 3u);
}

// An address is outside input: nothing in it may reach a flag the page does
// not offer (a data folder, a scene file, a recording to write).
TEST(PageQueryTest, AnAddressCannotNameOtherFlagsOrFiles) {
    const auto other = argsFromPageQuery("?data-dir=/x&replay=a.txt&--headless&scene-file=b.json&utm_source=feed");
    EXPECT_EQ(other.error, "");
    EXPECT_TRUE(other.args.empty());
    EXPECT_EQ(other.ignored, (Args{"data-dir", "replay", "--headless", "scene-file", "utm_source"}));

    // A value is always the one argument after its own flag, so a value that
    // looks like a flag is refused by the flag parser instead of taking effect.
    for (const char* query : {"?seconds=--data-dir&seed=1", "?seed=--headless", "?seconds=%2D%2Dreplay"}) {
        const auto r = argsFromPageQuery(query);
        ASSERT_EQ(r.error, "") << query;
        EXPECT_NE(parseOptions(r.args).error, "") << query;
    }
}

TEST(PageQueryTest, BrokenParametersAreRefusedWithAReason) {
    const struct {
        const char* query;
        const char* mentions;
    } cases[] = {
        {"?seconds", "'seconds' in the address needs a value"},
        {"?seed=", "'seed' in the address needs a value"},
        {"?autoplay=yes", "'autoplay' in the address takes no value"},
        {"?seconds=%3", "broken %-escape"},
        {"?seed=%zz", "broken %-escape"},
    };
    for (const auto& c : cases) {
        const auto r = argsFromPageQuery(c.query);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.query << " gave: " << r.error;
    }
}

}  // namespace
}  // namespace wobble
