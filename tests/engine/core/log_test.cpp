/*
 * Checks that hiding debug lines keeps them from listeners but not from the capture.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace wobble {
namespace {

TEST(Log, DebugLinesAreCapturedButReachListenersOnlyWhenShown) {
    Log log;
    log.setEchoToStderr(false);
    log.setDebugShown(false);
    log.setCapture(true);
    std::vector<LogLine> heard;
    log.addListener([&](const LogLine& l) { heard.push_back(l); });
    log.debug("59");
    log.info("ready");
    ASSERT_EQ(log.captured().size(), 2u);
    EXPECT_EQ(log.captured()[0].level, LogLevel::Debug);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, "ready");
    // Takes effect from here on: the hidden 59 is not replayed, so 60 brings the count to 2.
    log.setDebugShown(true);
    log.debug("60");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].level, LogLevel::Debug);
}

}  // namespace
}  // namespace wobble
