#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay/replay_file.h"
#include "tests/app/program_runner.h"

namespace wobble {
namespace {

// A store of its own for each run, removed with the fixture.
struct ProgramTest : ::testing::Test {
    std::vector<std::filesystem::path> made;
    std::filesystem::path dir(const std::string& stem) {
        made.push_back(uniqueTempPath(stem, ""));
        return made.back();
    }
    void TearDown() override {
        for (const auto& p : made) std::filesystem::remove_all(p);
    }
    // An autoplayed seeded run on the road, long enough for coins and deaths.
    static std::vector<std::string> roadRun(const std::filesystem::path& store, std::vector<std::string> more) {
        std::vector<std::string> args = {"--headless", "--autoplay", "--seed", "2", "--scene", "Jelly GamePlay",
                                         "--data-dir", store.string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static nlohmann::json dumpPrefs(const std::filesystem::path& store) {
        const ProgramRun run = runWobble({"--dump-prefs", "--data-dir", store.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }
};

TEST_F(ProgramTest, VersionGoesToStdoutAndExitsZero) {
    const ProgramRun run = runWobble({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("wobble ") + WOBBLE_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace wobble
