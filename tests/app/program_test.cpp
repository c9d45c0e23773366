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

// A run killed at 25 s has printed every event line of every frame up to
// the kill, and its store holds everything the same run had written by then:
// the same run that ends cleanly at 25 s prints the same lines (and then its
// summary) and leaves the same store.
TEST_F(ProgramTest, AKilledRunHasPrintedAndStoredEverythingUpToTheKill) {
    const auto killedStore = dir("killed"), cleanStore = dir("clean");
    const ProgramRun killed = runWobble(roadRun(killedStore, {"--events", "--crash-at", "25"}));
    const ProgramRun clean = runWobble(roadRun(cleanStore, {"--events", "--seconds", "25"}));
    EXPECT_EQ(killed.signal, SIGKILL) << killed.err;
    ASSERT_EQ(clean.exitCode, 0) << clean.err;

    std::vector<std::string> expected = clean.outLines();
    ASSERT_GT(expected.size(), 20u);
    expected.pop_back();  // the summary, which a killed run never prints
    const std::vector<std::string> got = killed.outLines();
    ASSERT_EQ(got.size(), expected.size()) << "last line printed: " << (got.empty() ? "" : got.back());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i;
    int coins = 0;
    for (const auto& line : got) coins += line.find("\"event\":\"coin\"") != std::string::npos;
    EXPECT_GT(coins, 0) << "the run picked nothing up, so the store test below compares nothing";

    const nlohmann::json afterKill = dumpPrefs(killedStore);
    ASSERT_TRUE(afterKill.is_object()) << afterKill;
    EXPECT_EQ(afterKill, dumpPrefs(cleanStore));
}

// The recording's checksum line is made again after an edit, so the replay
// reads the edited file as a sound one.
void editRecording(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    text = text.substr(0, text.rfind("checksum "));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text << "checksum " << sum << "\n";
}

TEST_F(ProgramTest, ARecordedRunReplaysToTheSameSummaryAndADivergingOneExitsThree) {
    const auto store = dir("record");
    const auto recording = dir("recording") / "run.replay";
    std::filesystem::create_directories(recording.parent_path());
    const ProgramRun recorded = runWobble(roadRun(store, {"--seconds", "20", "--record", recording.string()}));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const nlohmann::json summary = nlohmann::json::parse(recorded.outLines().back(), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << recorded.out;
    ASSERT_GT(summary.value("laneChanges", 0), 0) << "autoplay steered nowhere, so the replay repeats nothing";

    // The summary's balances are the ones the store file holds.
    const nlohmann::json storeBefore = dumpPrefs(store);
    ASSERT_GT(summary["coins"].get<int>(), 0);
    for (const char* key : {"Coins", "Jellies", "ShieldCount"})
        EXPECT_EQ(summary["stored"][key], storeBefore.value(key, 0)) << key;
    EXPECT_EQ(summary["bestScore"], storeBefore.value("Score", 0));

    // The replay plays on a store of its own: the player's is left alone.
    const ProgramRun replayed = runWobble({"--headless", "--replay", recording.string()});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(nlohmann::json::parse(replayed.outLines().back(), nullptr, false), summary);
    EXPECT_EQ(dumpPrefs(store), storeBefore);

    // Another seed lays another road under the same swipes.
    editRecording(recording, "seed 2\n", "seed 3\n");
    const ProgramRun diverged = runWobble({"--headless", "--replay", recording.string()});
    EXPECT_EQ(diverged.exitCode, 3) << diverged.err;
    EXPECT_NE(diverged.err.find("wobble: the replay diverged from the recorded run; recorded " + summary.dump()),
              std::string::npos)
        << diverged.err;
}

TEST_F(ProgramTest, ABadSceneFileExitsTwoNamingTheFileAndThePath) {
    const auto folder = dir("bad_scene");
    std::filesystem::create_directories(folder);
    const auto scene = folder / "bad.json";
    std::ofstream(scene) << R"({"name": "Bad", "objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})";
    const ProgramRun run =
        runWobble({"--headless", "--seconds", "1", "--scene-file", scene.string(), "--data-dir", (folder / "d").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(scene.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("NoSuchThing"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing but the summary goes to stdout, and a run that never started has none";
}

}  // namespace
}  // namespace wobble
