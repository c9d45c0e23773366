// Kills an autoplayed session with SIGKILL at chosen moments, again and
// again on the same store, and holds the reopened store to what the session
// had written before it died.
//
// The child journals every change the game makes to the store on a pipe,
// one line per write, "c N" once a commit was handed over as the store's
// N-th (a frame's held changes are one commit, and so is a group written
// together outside one) and "a N" once the program waited for the first N
// to land, as it does before it shows a frame. So the parent knows, for
// each kill, the state after every commit handed over, how many of them
// the program had shown (S), the last one (L), and the writes not yet
// handed over (P). The reopened store must be the state after exactly one
// commit from S to L, or after L with P: a missing coin is a state short of
// S, a coin counted twice one past, and half a purchase or half a reward
// claim is none of them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <thread>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/program.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/storage/prefs_store.h"
#include "game/run/game_manager.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, PrefValue, std::less<>>;

enum class KillAt {
    Frame,        // at the end of a frame, like --crash-at
    BeforeWrite,  // inside the n-th change (or group), before the store sees it
    AfterCommit,  // in the store's commit hook: on disk, set() not yet returned
    InsideGroup,  // inside the n-th group written together, after its first write
    BeforePayment,  // inside the n-th change that lowers the jellies (a revive being paid)
    Event,        // in the listener of the n-th event of a name (a scene load, a purchase, ...)
};

struct KillPlan {
    KillAt at = KillAt::Frame;
    int32_t count = 1;
    std::string event;
    double seconds = 0.0;
    uint64_t seed = 1;

    std::string describe() const {
        const char* names[] = {"frame", "before write", "after commit", "inside group", "revive payment", "event"};
        std::ostringstream out;
        out << names[static_cast<int>(at)] << " #" << count << (event.empty() ? "" : " " + event);
        if (at == KillAt::Frame) out << " at " << seconds << " s";
        out << ", seed " << seed;
        return out.str();
    }
};

// How far a session may run before its moment must have come.
constexpr double kSessionLimit = 60.0;
// A squash on the n-th coin of a run: the autoplay seldom dies by itself,
// and a revive needs a death first.
constexpr int32_t kCoinsBeforeSquash = 3;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string unhex(const std::string& text) {
    if (text == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

[[noreturn]] void killSelf() {
    std::raise(SIGKILL);
    _exit(99);
}

// Passes every call to the real store and journals each change on fd.
class JournalingPrefs final : public Prefs {
public:
    JournalingPrefs(std::unique_ptr<Prefs> inner, int fd, const KillPlan& plan)
        : inner_(std::move(inner)), fd_(fd), plan_(plan) {}

    int32_t getInt(std::string_view key, int32_t absent) const override { return inner_->getInt(key, absent); }
    float getFloat(std::string_view key, float absent) const override { return inner_->getFloat(key, absent); }
    std::string getString(std::string_view key, std::string_view absent) const override {
        return inner_->getString(key, absent);
    }
    bool hasKey(std::string_view key) const override { return inner_->hasKey(key); }
    State all() const override { return inner_->all(); }

    void setInt(std::string_view key, int32_t value) override {
        if (plan_.at == KillAt::BeforePayment && key == "Jellies" && value < inner_->getInt(key) &&
            ++payments_ == plan_.count)
            killSelf();
        change(key, "i " + std::to_string(value), [&] { inner_->setInt(key, value); });
    }
    void setFloat(std::string_view key, float value) override {
        change(key, "f " + std::to_string(std::bit_cast<uint32_t>(value)), [&] { inner_->setFloat(key, value); });
    }
    void setString(std::string_view key, std::string_view value) override {
        change(key, "s " + hex(value), [&] { inner_->setString(key, value); });
    }
    void deleteKey(std::string_view key) override {
        change(key, "d", [&] { inner_->deleteKey(key); });
    }
    void writeTogether(const std::function<void()>& writes) override {
        if (depth_ == 0) {
            startChange();
            ++groups_;
            firstInGroup_ = true;
        }
        ++depth_;
        inner_->writeTogether(writes);
        if (--depth_ == 0 && !holding_) landed();
    }
    // The engine holds each frame's changes and hands them over at its end:
    // while held, nothing counts as written until the frame's commit lands.
    void holdWrites() override {
        holding_ = true;
        inner_->holdWrites();
    }
    void commitHeldWrites() override {
        holding_ = false;
        inner_->commitHeldWrites();
        line("c " + std::to_string(inner_->commitsHandedOver()));
    }
    uint64_t commitsHandedOver() const override { return inner_->commitsHandedOver(); }
    void awaitCommitted(uint64_t commits) override {
        inner_->awaitCommitted(commits);
        line("a " + std::to_string(commits));
    }

private:
    template <class Forward>
    void change(std::string_view key, const std::string& value, Forward forward) {
        if (depth_ == 0) startChange();
        line("w " + hex(key) + " " + value);
        forward();
        if (depth_ == 0) {
            if (!holding_) landed();
        } else if (firstInGroup_) {
            firstInGroup_ = false;
            if (plan_.at == KillAt::InsideGroup && groups_ == plan_.count) killSelf();
        }
    }
    void startChange() {
        if (plan_.at == KillAt::BeforeWrite && ++changes_ == plan_.count) killSelf();
    }
    // A write outside a frame is in the file when it returns.
    void landed() const {
        const std::string commits = std::to_string(inner_->commitsHandedOver());
        line("c " + commits);
        line("a " + commits);
    }
    void line(const std::string& text) const {
        const std::string l = text + "\n";
        if (write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(98);
    }

    std::unique_ptr<Prefs> inner_;
    int fd_;
    KillPlan plan_;
    int32_t depth_ = 0;
    bool holding_ = false;
    int32_t changes_ = 0;
    int32_t groups_ = 0;
    int32_t payments_ = 0;
    bool firstInGroup_ = false;
};

// The shipped ad settings with no rewarded video to be had: the autoplay
// takes a video revive whenever one is loaded, and a revive paid in jellies
// is the one that writes to the store.
fs::path writeNoVideoAds(const fs::path& dir) {
    nlohmann::json ads;
    std::ifstream(fs::path(WOBBLE_DATA_DIR) / "ads.json") >> ads;
    ads["serviceA"]["rewarded"]["fill"] = "never";
    for (auto& [name, placement] : ads["serviceB"]["placements"].items())
        if (placement.value("rewarded", false)) placement["fill"] = "never";
    const fs::path file = dir / "ads_no_video.json";
    std::ofstream(file) << ads.dump(2);
    return file;
}

[[noreturn]] void runSession(const fs::path& dataDir, const KillPlan& plan, int fd) {
    // The session's own log would drown the test's output.
    if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0) dup2(devNull, STDERR_FILENO);
    if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0) dup2(devNull, STDOUT_FILENO);
    Log::global().setEchoToStderr(false);
    Options o;
    o.headless = true;
    o.autoplay = true;
    o.seconds = kSessionLimit;
    o.seed = plan.seed;
    o.dataDir = dataDir;
    o.assetsDir = WOBBLE_DATA_DIR;
    if (plan.at == KillAt::Frame) o.crashAt = plan.seconds;
    if (plan.at == KillAt::BeforePayment || plan.event == "revived") o.adsConfig = dataDir / "ads_no_video.json";
    int32_t storeCommits = 0;
    int32_t events = 0;
    int32_t coinsThisRun = 0;
    ProgramHooks hooks;
    hooks.afterStoreCommit = [&] {
        if (plan.at == KillAt::AfterCommit && ++storeCommits == plan.count) killSelf();
    };
    hooks.wrapStore = [&](std::unique_ptr<Prefs> inner) -> std::unique_ptr<Prefs> {
        return std::make_unique<JournalingPrefs>(std::move(inner), fd, plan);
    };
    hooks.beforeFirstScene = [&](Engine& engine) {
        engine.events().addListener([&, run = &engine](const std::string& type, const nlohmann::json&) {
            if (plan.at == KillAt::Event && type == plan.event && ++events == plan.count) killSelf();
            if (type == "runStarted" || type == "revived") coinsThisRun = 0;
            if (type == "coin" && ++coinsThisRun == kCoinsBeforeSquash)
                reportDeath(*run, DeathReport::Fatal);
        });
    };
    {
        Program program(o, hooks);
        runProgramLoop(program);
    }
    _exit(0);
}

struct Commit {
    uint64_t number = 0;  // the store's count of commits once it was handed over
    std::vector<std::string> changes;
};

struct Journal {
    std::vector<Commit> commits;       // handed over, in order
    std::vector<std::string> pending;  // the writes not yet handed over
    uint64_t shown = 0;                // commits the program waited for
    uint64_t last() const { return commits.empty() ? 0 : commits.back().number; }
};

Journal readJournal(int fd) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    Journal j;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (in.eof()) break;  // a line cut short by the kill
        if (l.starts_with("c ")) {
            const uint64_t number = std::stoull(l.substr(2));
            // Sets that changed nothing hand nothing over: they join the
            // commit before, on which they change nothing either.
            if (!j.commits.empty() && j.commits.back().number == number) {
                auto& changes = j.commits.back().changes;
                changes.insert(changes.end(), j.pending.begin(), j.pending.end());
            } else {
                j.commits.push_back({number, std::move(j.pending)});
            }
            j.pending.clear();
        } else if (l.starts_with("a ")) {
            j.shown = std::max<uint64_t>(j.shown, std::stoull(l.substr(2)));
        } else {
            j.pending.push_back(l);
        }
    }
    return j;
}

void apply(State& s, const std::string& change) {
    std::istringstream in(change);
    std::string w, key, type, value;
    in >> w >> key >> type >> value;
    key = unhex(key);
    if (type == "d") s.erase(key);
    else if (type == "i") s[key] = static_cast<int32_t>(std::stol(value));
    else if (type == "f") s[key] = std::bit_cast<float>(static_cast<uint32_t>(std::stoul(value)));
    else s[key] = unhex(value);
}

std::string show(const State& s) {
    std::ostringstream out;
    for (const auto& [key, value] : s) {
        out << key << "=";
        std::visit([&](const auto& v) { out << v; }, value);
        out << " ";
    }
    return out.str();
}

std::vector<std::string> warningsSince(size_t from) {
    std::vector<std::string> out;
    const auto& lines = Log::global().captured();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].level == LogLevel::Warning) out.push_back(lines[i].text);
    return out;
}

// Keeps the next session able to reach every moment: coins for the shop,
// jellies for a revive, a reward to claim, upgrades left to buy.
void topUp(Prefs& store) {
    if (store.getInt("Coins") < 20000) store.setInt("Coins", 50000);
    if (store.getInt("Jellies") < 20) store.setInt("Jellies", 40);
    if (store.getFloat("PlayTime") < 110.0f) store.setFloat("PlayTime", 150.0f);
    if (store.getFloat("BoosterUpgrades") >= 5.0f) store.setFloat("BoosterUpgrades", 1.0f);
    if (store.getFloat("Magnet") >= 25.0f) store.setFloat("Magnet", 5.0f);
}

// Fifty moments in all, spread over shards that ctest runs side by side;
// each shard kills one store again and again.
constexpr int kShards = 5;
constexpr int kKillsPerShard = 10;

std::vector<KillPlan> plansFor(int shard) {
    std::mt19937 rng(static_cast<uint32_t>(7919 * (shard + 1)));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto event = [](const char* name, int32_t count) {
        KillPlan p;
        p.at = KillAt::Event;
        p.event = name;
        p.count = count;
        return p;
    };
    std::vector<KillPlan> plans;
    for (int i = 0; i < kKillsPerShard; ++i) {
        KillPlan p;
        switch (i) {
            case 0:
            case 5:
                p.at = KillAt::Frame;
                p.seconds = std::uniform_real_distribution<double>(0.5, 30.0)(rng);
                break;
            case 1:
                p.at = KillAt::BeforeWrite;
                p.count = pick(1, 400);
                break;
            case 2:
            case 6:
                p.at = KillAt::AfterCommit;
                p.count = pick(1, 400);
                break;
            case 3:  // a purchase or a reward claim
                p.at = KillAt::InsideGroup;
                p.count = pick(1, 3);
                break;
            case 4:  // the menu's load or the run's: every session makes both
                p = event("sceneLoaded", pick(1, 2));
                break;
            case 7:
                p = event("purchase", pick(1, 2));
                break;
            case 8:
                p = event("rewardClaimed", 1);
                break;
            default:  // a revive: before its payment reaches the store, or once it has
                if (shard % 2 == 0) {
                    p.at = KillAt::BeforePayment;
                    p.count = 1;
                } else {
                    p = event("revived", 1);
                }
                break;
        }
        p.seed = static_cast<uint64_t>(pick(1, 1000));
        plans.push_back(p);
    }
    return plans;
}

class KillTest : public ::testing::TestWithParam<int> {};

TEST_P(KillTest, EveryReopeningHoldsExactlyWhatWasWrittenBeforeTheKill) {
    const fs::path dir = uniqueTempPath("kill", "");
    fs::create_directories(dir);
    const fs::path file = dir / PrefsStore::kFileName;
    writeNoVideoAds(dir);
    Log::global().setEchoToStderr(false);
    Log::global().setCapture(true);
    State before;
    {
        auto store = PrefsStore::open(file);
        topUp(*store);
        before = store->all();
    }
    for (const KillPlan& plan : plansFor(GetParam())) {
        SCOPED_TRACE(plan.describe());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            runSession(dir, plan, fds[1]);
        }
        close(fds[1]);
        const Journal journal = readJournal(fds[0]);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the moment never came within " << kSessionLimit << " s (exit status " << status << ")";

        // The state after each commit from the last one shown on.
        ASSERT_LE(journal.shown, journal.last());
        State state = before;
        std::vector<State> possible;
        std::optional<State> afterCommit;  // after the commit whose hook killed the session
        if (journal.shown == 0) possible.push_back(state);
        for (const auto& commit : journal.commits) {
            for (const auto& change : commit.changes) apply(state, change);
            if (commit.number >= journal.shown) possible.push_back(state);
            if (plan.at == KillAt::AfterCommit && commit.number == static_cast<uint64_t>(plan.count))
                afterCommit = state;
        }
        State underWay = state;
        for (const auto& change : journal.pending) apply(underWay, change);
        // The hook may kill before the frame thread journaled the hand-over:
        // then the commit is the one whose writes are still pending.
        if (plan.at == KillAt::AfterCommit && !afterCommit) {
            EXPECT_EQ(journal.last() + 1, static_cast<uint64_t>(plan.count));
            afterCommit = underWay;
        }

        if (std::getenv("WOBBLE_KILL_TEST_VERBOSE"))
            std::fprintf(stderr, "%s: %zu commits, %llu shown, %zu pending\n", plan.describe().c_str(),
                         journal.commits.size(), static_cast<unsigned long long>(journal.shown),
                         journal.pending.size());
        const size_t logFrom = Log::global().captured().size();
        auto store = PrefsStore::open(file);
        ASSERT_TRUE(store->persistent());
        const auto warnings = warningsSince(logFrom);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        const State reopened = store->all();
        const bool committed = std::find(possible.begin(), possible.end(), reopened) != possible.end();
        switch (plan.at) {
            case KillAt::BeforeWrite:
            case KillAt::InsideGroup:
            case KillAt::BeforePayment:
                EXPECT_TRUE(committed) << "held: " << show(reopened) << "\nshown: " << show(possible.front())
                                       << "\nhanded over: " << show(possible.back());
                break;
            case KillAt::AfterCommit:
                EXPECT_EQ(reopened, *afterCommit) << "held: " << show(reopened) << "\nlanded: " << show(*afterCommit);
                break;
            default:
                EXPECT_TRUE(committed || reopened == underWay)
                    << "held: " << show(reopened) << "\nshown: " << show(possible.front())
                    << "\nhanded over: " << show(possible.back()) << "\nwith the writes not yet handed over: "
                    << show(underWay);
        }
        if (::testing::Test::HasFailure()) break;
        topUp(*store);
        before = store->all();
    }
    Log::global().setCapture(false);
    Log::global().clearCaptured();
    Log::global().setEchoToStderr(true);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, kShards), CaseNumber());

// A run killed from outside at a moment of the parent's choosing, again and
// again on the same store: every event line it printed told of a frame
// already in the file, so the coins stored are never fewer than the last
// "coin" line showed (a run's coins only grow until its game is over). The
// commit of each coin's frame is held up on the writer for 20 ms before it
// is written, and the parent kills at once on reading a coin line in most
// rounds: a line printed before its commit landed is caught at once.
TEST(OutsideKillTest, TheStoreHoldsAtLeastWhatThePrintedLinesShowed) {
    const fs::path dir = uniqueTempPath("outside-kill", "");
    fs::create_directories(dir);
    Log::global().setEchoToStderr(false);
    std::mt19937 rng(4242);
    int32_t checked = 0;
    for (int round = 0; round < 24; ++round) {
        const uint64_t seed = std::uniform_int_distribution<uint64_t>(1, 1000)(rng);
        const int32_t killAfterCoins = std::uniform_int_distribution<int32_t>(1, 8)(rng);
        const auto extraDelay = round % 4 == 3 ? std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng))
                                               : std::chrono::microseconds(0);
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child inherits this process's unwritten stdout buffer; when the
        // test's own output goes to a file, that buffer would reach the pipe
        // ahead of the program's lines.
        std::cout.flush();
        std::fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], STDOUT_FILENO);
            if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0) dup2(devNull, STDERR_FILENO);
            Options o;
            o.headless = true;
            o.autoplay = true;
            o.events = true;
            o.scene = "Jelly GamePlay";
            o.seconds = kSessionLimit;
            o.seed = seed;
            o.dataDir = dir;
            o.assetsDir = WOBBLE_DATA_DIR;
            std::atomic<bool> coinJustTaken{false};
            ProgramHooks hooks;
            hooks.beforeFirstScene = [&](Engine& engine) {
                engine.events().addListener([&](const std::string& type, const nlohmann::json&) {
                    if (type == "coin") coinJustTaken = true;
                });
            };
            hooks.beforeStoreCommit = [&] {
                if (coinJustTaken.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            };
            {
                Program program(o, hooks);
                runProgramLoop(program);
            }
            _exit(0);
        }
        close(fds[1]);
        std::string text;
        int32_t coinLines = 0;
        bool killed = false;
        char buf[65536];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            const size_t from = text.size();
            text.append(buf, static_cast<size_t>(n));
            for (size_t at = text.find("\"event\":\"coin\"", from); at != std::string::npos;
                 at = text.find("\"event\":\"coin\"", at + 1))
                ++coinLines;
            if (!killed && coinLines >= killAfterCoins) {
                std::this_thread::sleep_for(extraDelay);
                kill(pid, SIGKILL);
                killed = true;
            }
        }
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended by itself (exit status " << status << ") after " << coinLines << " coins";

        // What the printed lines showed, up to the last whole line; a game
        // over may spend coins afterwards, so only its run is compared.
        std::optional<int32_t> shownCoins;
        bool runOver = false;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);) {
            if (lines.eof()) break;  // cut short by the kill
            const auto line = nlohmann::json::parse(l);
            const std::string event = line.value("event", "");
            if (event == "gameOver" || event == "purchase") runOver = true;
            if (event == "coin" && !runOver) shownCoins = line.at("Coins").get<int32_t>();
        }
        ASSERT_TRUE(shownCoins) << "no coin line came out before the kill";
        if (runOver) continue;
        auto store = PrefsStore::open(dir / PrefsStore::kFileName);
        ASSERT_TRUE(store->persistent());
        EXPECT_GE(store->getInt("Coins"), *shownCoins);
        ++checked;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(checked, 16) << "too few runs were killed before their game was over";
    Log::global().setEchoToStderr(true);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace wobble
