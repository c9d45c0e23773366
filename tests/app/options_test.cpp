/*
 * Feeds argument lists straight to parseOptions and checks the returned options and error text.
 * One list sets many flags at once and must parse without an error; a table of bad lists must each
 * give an error containing a given phrase.
 */
#include <gtest/gtest.h>

#include "app/options.h"

namespace wobble {
namespace {

TEST(OptionsTest, ReadsEveryFlagKind) {
    // Switches and flags with values are mixed on purpose: --events sits right before
    // --ads-config, so a switch that swallowed the next argument would fail here.
    auto r = parseOptions({"--headless", "--seconds", "12.5", "--seed", "42", "--scene", "Main Menu", "--data-dir",
                           "/tmp/x", "--window", "720x1280", "--autoplay", "--crash-at", "90", "--events",
                           "--ads-config", "/tmp/ads.json", "--slowest-frames", "10"});
    // Fatal, because the optionals dereferenced below may be empty after a refused parse.
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_DOUBLE_EQ(*r.options.seconds, 12.5);
    EXPECT_EQ(*r.options.seed, 42u);
    EXPECT_EQ(r.options.scene, "Main Menu");
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
    EXPECT_EQ(r.options.windowWidth, 720);
    EXPECT_EQ(r.options.windowHeight, 1280);
    EXPECT_TRUE(r.options.autoplay);
    EXPECT_DOUBLE_EQ(*r.options.crashAt, 90.0);
    EXPECT_TRUE(r.options.events);
    EXPECT_EQ(r.options.adsConfig, "/tmp/ads.json");
    EXPECT_EQ(r.options.slowestFrames, 10);
}

TEST(OptionsTest, BadFlagsAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        // Only a fragment of the message, so the wording around it can change freely.
        const char* mentions;
    } cases[] = {
        {{"--bogus"}, "unknown flag '--bogus'"},
        {{"--seconds"}, "--seconds needs"},
        {{"--seconds", "ten"}, "--seconds needs"},
        {{"--seconds", "-1"}, "--seconds needs"},
        {{"--seed", "1.5"}, "--seed needs"},
        {{"--window", "540"}, "--window needs"},
        {{"--window", "10x10"}, "--window needs"},
        {{"--slowest-frames", "1001"}, "--slowest-frames needs"},
        {{"--scene", "A", "--scene-file", "b.json"}, "cannot be used together"},
        {{"--at", "3"}, "--at needs --screenshot"},
        {{"--headless", "--screenshot", "a.png"}, "needs a window"},
        {{"--record", "a", "--replay", "b"}, "cannot be used together"},
        {{"--ads-config"}, "--ads-config needs a value"},
    };
    for (const auto& c : cases) {
        auto r = parseOptions(c.args);
        // An accepted list fails too, as no fragment is found in an empty error.
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
}

}  // namespace
}  // namespace wobble
