#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/test_temp.h"

namespace wobble {
namespace {

// The consent's and the notice's panel events, in order.
std::vector<nlohmann::json> panelEvents(const std::string& args, int& exitCode) {
    const std::string cmd = std::string(WOBBLE_BINARY) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (pipe && fgets(buf.data(), static_cast<int>(buf.size()), pipe)) out += buf.data();
    const int status = pipe ? pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<nlohmann::json> panels;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object() || j.value("event", "") != "panel") continue;
        const std::string name = j["name"];
        if (name == "Consent Panel" || name == "Store Notice Panel") panels.push_back({{name, j["shown"]}});
    }
    return panels;
}

// A player whose saved progress cannot be read is told so in the menu, over
// the consent that a fresh store asks for again; the autoplay, like a
// player, closes the notice and then accepts. The next launch opens the new
// store and has nothing to tell.
TEST(StoreNoticeProgram, AnUnreadableStoreIsToldAtTheLaunchThatMovedItAside) {
    const auto dataDir = uniqueTempPath("notice_store", "");
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir / "prefs.sqlite3") << "these are not the saved coins";
    const std::string args = "--headless --autoplay --seconds 3 --seed 1 --events --data-dir " + dataDir.string();
    int code = -1;
    const auto first = panelEvents(args, code);
    EXPECT_EQ(code, 0);
    const std::vector<nlohmann::json> expected = {
        {{"Consent Panel", true}}, {{"Store Notice Panel", true}}, {{"Store Notice Panel", false}},
        {{"Consent Panel", false}}};
    EXPECT_EQ(first, expected);
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dataDir))
        kept += e.path().filename().string().rfind("prefs.sqlite3.corrupt-", 0) == 0;
    EXPECT_EQ(kept, 1);

    EXPECT_EQ(panelEvents(args, code), std::vector<nlohmann::json>{}) << "accepted, and nothing to tell";
    std::filesystem::remove_all(dataDir);
}

}  // namespace
}  // namespace wobble
