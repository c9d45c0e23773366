#include "tests/test_temp.h"
#include "engine/storage/prefs_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

#include "engine/core/log.h"

namespace wobble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Entry {
    std::string key;
    PrefValue value;
};

std::vector<Entry> sampleEntries() {
    return {
        {"Coins", int32_t{12345}},
        {"coins", int32_t{-7}},
        {"IntMin", std::numeric_limits<int32_t>::min()},
        {"IntMax", std::numeric_limits<int32_t>::max()},
        {"Magnet", 5.0f},
        {"MusicVolume", 0.1f},
        {"NegativeZero", -0.0f},
        {"Infinite", -std::numeric_limits<float>::infinity()},
        {"Denormal", std::numeric_limits<float>::denorm_min()},
        {"NotANumber", std::numeric_limits<float>::quiet_NaN()},
        {"date_time", std::string("2024/03/09 17:05:00")},
        {"EmptyString", std::string()},
        {"EmbeddedNul", std::string("a\0b", 3)},
        {"Utf8", std::string("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93")},
        {"Long", std::string(100000, 'x')},
        {"", int32_t{1}},
        {"it's\"; DROP TABLE prefs; --", std::string("quoted key")},
    };
}

void setEntry(Prefs& prefs, const Entry& e) {
    if (auto* i = std::get_if<int32_t>(&e.value)) prefs.setInt(e.key, *i);
    if (auto* f = std::get_if<float>(&e.value)) prefs.setFloat(e.key, *f);
    if (auto* s = std::get_if<std::string>(&e.value)) prefs.setString(e.key, *s);
}

// Floats compare by bits so that -0 and NaN count too.
bool sameValue(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* fa = std::get_if<float>(&a)) {
        float fb = std::get<float>(b);
        return (std::isnan(*fa) && std::isnan(fb)) || std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(fb);
    }
    return a == b;
}

constexpr int32_t kIntAbsent = -424242;
constexpr float kFloatAbsent = -42.5f;
const std::string kStringAbsent = "<absent>";

// The key reads back with its own type, and as its absent value with the other two.
void expectHolds(const Prefs& prefs, const Entry& e) {
    SCOPED_TRACE("key \"" + e.key + "\"");
    EXPECT_TRUE(prefs.hasKey(e.key));
    auto expect = [&](auto absent) {
        using T = decltype(absent);
        return std::holds_alternative<T>(e.value) ? e.value : PrefValue(absent);
    };
    EXPECT_TRUE(sameValue(prefs.getInt(e.key, kIntAbsent), expect(kIntAbsent)));
    EXPECT_TRUE(sameValue(prefs.getFloat(e.key, kFloatAbsent), expect(kFloatAbsent)));
    EXPECT_TRUE(sameValue(prefs.getString(e.key, kStringAbsent), expect(kStringAbsent)));
}

void expectAll(const Prefs& prefs, const std::vector<Entry>& entries) {
    for (const auto& e : entries) expectHolds(prefs, e);
    auto all = prefs.all();
    ASSERT_EQ(all.size(), entries.size());
    for (const auto& e : entries) {
        auto it = all.find(e.key);
        ASSERT_NE(it, all.end()) << e.key;
        EXPECT_TRUE(sameValue(it->second, e.value)) << e.key;
    }
}

// Built by appending: GCC 12 reports a false -Wrestrict on literal + to_string.
std::string numbered(std::string_view prefix, int32_t n) {
    std::string key(prefix);
    key += std::to_string(n);
    return key;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class PrefsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "wobble_prefs_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / PrefsStore::kFileName;
        Log::global().setEchoToStderr(false);
        Log::global().setCapture(true);
        Log::global().clearCaptured();
    }

    void TearDown() override {
        Log::global().setCapture(false);
        Log::global().clearCaptured();
        Log::global().setEchoToStderr(true);
        fs::remove_all(dir_);
    }

    static std::vector<std::string> warnings() {
        std::vector<std::string> lines;
        for (const auto& line : Log::global().captured()) {
            if (line.level == LogLevel::Warning) lines.push_back(line.text);
        }
        return lines;
    }

    // Files that the store moved aside (their -wal/-shm companions left out).
    std::vector<fs::path> asideFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("prefs.sqlite3.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
    fs::path file_;
};

struct Implementation {
    const char* name;
    std::function<std::unique_ptr<Prefs>(const fs::path&)> make;
};

class PrefsSemanticsTest : public PrefsStoreTest, public ::testing::WithParamInterface<Implementation> {
protected:
    std::unique_ptr<Prefs> make() { return GetParam().make(file_); }
};

TEST_P(PrefsSemanticsTest, ValuesReadBackOnlyWithTheirOwnType) {
    auto prefs = make();
    auto entries = sampleEntries();
    for (const auto& e : entries) setEntry(*prefs, e);
    expectAll(*prefs, entries);
}

TEST_P(PrefsSemanticsTest, AbsentKeysGiveTheCallersValue) {
    auto prefs = make();
    EXPECT_FALSE(prefs->hasKey("Coins"));
    EXPECT_EQ(prefs->getInt("Coins", 7), 7);
    EXPECT_EQ(prefs->getFloat("Magnet", 5.0f), 5.0f);
    EXPECT_EQ(prefs->getString("date_time", "never"), "never");
    EXPECT_EQ(prefs->getString("date_time"), "");
    prefs->deleteKey("Coins");
    EXPECT_TRUE(prefs->all().empty());
}

TEST_P(PrefsSemanticsTest, AKeyHoldsOneTypeAndDeleteMakesItAbsent) {
    auto prefs = make();
    prefs->setInt("Magnet", 10);
    prefs->setFloat("Magnet", 15.0f);
    expectAll(*prefs, {{"Magnet", 15.0f}});
    prefs->setString("Magnet", "twenty");
    expectAll(*prefs, {{"Magnet", std::string("twenty")}});

    prefs->deleteKey("Magnet");
    EXPECT_FALSE(prefs->hasKey("Magnet"));
    EXPECT_EQ(prefs->getString("Magnet", "gone"), "gone");
    EXPECT_TRUE(prefs->all().empty());
    prefs->setInt("Magnet", 5);
    expectAll(*prefs, {{"Magnet", int32_t{5}}});
}

// A reader that keeps a value between frames trusts the key's count: it
// must move with every change of that key, at the moment of the change, and
// with nothing else.
TEST_P(PrefsSemanticsTest, AKeysCountMovesWithEveryChangeOfThatKeyAndNoOther) {
    auto prefs = make();
    prefs->setInt("Coins", 3);
    const uint64_t* coins = prefs->changeCounter("Coins");
    const uint64_t* magnet = prefs->changeCounter("Magnet");  // not there yet
    ASSERT_NE(coins, nullptr);
    ASSERT_NE(magnet, nullptr);
    EXPECT_EQ(prefs->changeCounter("Coins"), coins);
    uint64_t coinsSeen = *coins;
    uint64_t magnetSeen = *magnet;
    auto moved = [](const uint64_t* count, uint64_t& seen) {
        const bool moves = *count != seen;
        seen = *count;
        return moves;
    };
    prefs->setInt("Jellies", 1);
    EXPECT_FALSE(moved(coins, coinsSeen));
    EXPECT_FALSE(moved(magnet, magnetSeen));
    prefs->setInt("Coins", 4);
    EXPECT_TRUE(moved(coins, coinsSeen));
    prefs->setFloat("Coins", 4.0f);
    EXPECT_TRUE(moved(coins, coinsSeen)) << "another type is another value";
    prefs->deleteKey("Coins");
    EXPECT_TRUE(moved(coins, coinsSeen));
    prefs->setInt("Coins", 1);
    EXPECT_TRUE(moved(coins, coinsSeen)) << "set again after its delete";
    prefs->setFloat("Magnet", 5.0f);
    EXPECT_TRUE(moved(magnet, magnetSeen)) << "created after it was watched";
    prefs->writeTogether([&] {
        prefs->setInt("Coins", 2);
        EXPECT_TRUE(moved(coins, coinsSeen)) << "inside a group, at once";
    });
    EXPECT_FALSE(moved(magnet, magnetSeen));
    EXPECT_EQ(prefs->getInt("Coins"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Both, PrefsSemanticsTest,
    ::testing::Values(Implementation{"Memory", [](const fs::path&) { return std::make_unique<MemoryPrefs>(); }},
                      Implementation{"Sqlite", [](const fs::path& f) { return PrefsStore::open(f); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy counts on its own; an assignment may change every value, so every
// count of the store assigned to moves, and its counts keep following it.
TEST(MemoryPrefsCounts, ACopyCountsOnItsOwnAndAnAssignmentMovesEveryCount) {
    MemoryPrefs first;
    first.setInt("Coins", 1);
    const uint64_t* coins = first.changeCounter("Coins");
    const uint64_t* jellies = first.changeCounter("Jellies");
    const uint64_t coinsBefore = *coins;
    const uint64_t jelliesBefore = *jellies;

    MemoryPrefs copy(first);
    EXPECT_NE(copy.serial(), first.serial());
    copy.setInt("Coins", 2);
    copy.deleteKey("Coins");
    copy.setInt("Coins", 2);
    EXPECT_EQ(*coins, coinsBefore) << "the copy's writes are not the original's";

    first = copy;
    EXPECT_EQ(first.getInt("Coins"), 2);
    EXPECT_NE(*coins, coinsBefore);
    EXPECT_NE(*jellies, jelliesBefore);
    const uint64_t assigned = *coins;
    first.setInt("Coins", 3);
    EXPECT_NE(*coins, assigned);
    EXPECT_EQ(first.changeCounter("Coins"), coins);
}

TEST_F(PrefsStoreTest, ValuesTypesAndDeletesSurviveReopening) {
    auto entries = sampleEntries();
    {
        auto store = PrefsStore::open(file_);
        ASSERT_TRUE(store->persistent());
        for (const auto& e : entries) setEntry(*store, e);
        store->setInt("Replaced", 1);
        store->setString("Replaced", "now a string");
        store->setFloat("Deleted", 2.0f);
        store->deleteKey("Deleted");
    }
    entries.push_back({"Replaced", std::string("now a string")});
    auto store = PrefsStore::open(file_);
    expectAll(*store, entries);
    EXPECT_FALSE(store->hasKey("Deleted"));
    EXPECT_TRUE(warnings().empty());
}

// A child process writes an increasing counter and reports each value once
// set() has returned; it is killed at an arbitrary point, with a checkpoint
// every few commits, so some kills land in or right after one. Every
// reported value must be on disk.
TEST_F(PrefsStoreTest, ASetThatReturnedSurvivesSigkill) {
    int32_t acked = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(numbered("round ", round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto store = PrefsStore::open(file_, {.checkpointEvery = 8});
            store->setString("name", "jelly");
            for (int32_t i = store->getInt("counter") + 1;; ++i) {
                store->setInt("counter", i);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(fds[1]);
        for (int n = 0; n < 1000 + 700 * round; ++n) {
            int32_t value;
            ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
            ASSERT_GT(value, acked);
            acked = value;
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto store = PrefsStore::open(file_);
        EXPECT_EQ(store->getString("name"), "jelly");
        EXPECT_GE(store->getInt("counter"), acked);
        EXPECT_TRUE(warnings().empty()) << warnings().front();
    }
}

// The same for a float: a volume nudged up by 1/2^20 each write, exact in a
// float, so the value on disk tells how many writes landed.
TEST_F(PrefsStoreTest, AFloatSetThatReturnedSurvivesSigkill) {
    constexpr float kNudge = 1.0f / 1048576.0f;
    int32_t acked = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(numbered("round ", round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto store = PrefsStore::open(file_, {.checkpointEvery = 8});
            for (auto i = static_cast<int32_t>(store->getFloat("MusicVolume") / kNudge) + 1;; ++i) {
                store->setFloat("MusicVolume", static_cast<float>(i) * kNudge);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(fds[1]);
        for (int n = 0; n < 1000 + 700 * round; ++n) {
            int32_t value;
            ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
            ASSERT_GT(value, acked);
            acked = value;
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto store = PrefsStore::open(file_);
        EXPECT_EQ(store->getInt("MusicVolume", kIntAbsent), kIntAbsent) << "it is still a float";
        EXPECT_GE(store->getFloat("MusicVolume", kFloatAbsent), static_cast<float>(acked) * kNudge);
        EXPECT_TRUE(warnings().empty()) << warnings().front();
    }
}

// A set that leaves the key as it was commits nothing, and a frame whose
// every set was such commits nothing either; a change of type or of a
// float's bits (0 to -0) is a change.
TEST_F(PrefsStoreTest, ASetThatChangesNothingWritesNothing) {
    int commits = 0;
    auto store = PrefsStore::open(file_, {.afterCommit = [&] { ++commits; }});
    store->setInt("Coins", 5);
    store->setFloat("Volume", 0.0f);
    store->setFloat("Broken", std::numeric_limits<float>::quiet_NaN());
    store->setString("name", "jelly");
    ASSERT_EQ(commits, 4);
    struct Case {
        const char* what;
        std::function<void()> set;
        int commits;
    };
    const Case cases[] = {
        {"the same int", [&] { store->setInt("Coins", 5); }, 0},
        {"the same float", [&] { store->setFloat("Volume", 0.0f); }, 0},
        {"the same NaN", [&] { store->setFloat("Broken", std::numeric_limits<float>::quiet_NaN()); }, 0},
        {"the same string", [&] { store->setString("name", "jelly"); }, 0},
        {"deleting an absent key", [&] { store->deleteKey("Absent"); }, 0},
        {"a frame of unchanged sets",
         [&] {
             store->holdWrites();
             store->setInt("Coins", 5);
             store->setString("name", "jelly");
             store->commitHeldWrites();
         },
         0},
        {"a frame that changes and restores a key",
         [&] {
             store->holdWrites();
             store->setInt("Coins", 6);
             store->setInt("Coins", 5);
             store->commitHeldWrites();
         },
         1},
        {"-0 after 0", [&] { store->setFloat("Volume", -0.0f); }, 1},
        {"the same number as another type", [&] { store->setFloat("Coins", 5.0f); }, 1},
        {"another string", [&] { store->setString("name", "jelly "); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = commits;
        c.set();
        store->awaitAllCommits();
        EXPECT_EQ(commits - before, c.commits);
    }
    store.reset();
    expectAll(*PrefsStore::open(file_), {{"Coins", 5.0f},
                                         {"Volume", -0.0f},
                                         {"Broken", std::numeric_limits<float>::quiet_NaN()},
                                         {"name", std::string("jelly ")}});
}

// Held writes are read back at once but reach the file only with the
// commit, all in one transaction.
TEST_F(PrefsStoreTest, HeldWritesReachTheFileTogetherAtTheCommit) {
    auto store = PrefsStore::open(file_);
    store->setInt("Coins", 1);
    store->holdWrites();
    store->setInt("Coins", 2);
    store->setString("name", "jelly");
    store->deleteKey("Coins");
    store->setFloat("Magnet", 5.0f);
    EXPECT_EQ(store->getString("name"), "jelly");
    EXPECT_FALSE(store->hasKey("Coins"));
    auto before = store->readBack();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->getInt("Coins"), 1) << "not written before the commit";
    EXPECT_FALSE(before->hasKey("name"));
    store->commitHeldWrites();
    auto after = store->readBack();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->hasKey("Coins"));
    EXPECT_EQ(after->getString("name"), "jelly");
    EXPECT_EQ(after->getFloat("Magnet"), 5.0f);
    // Released: the next write commits on its own again.
    store->setInt("Coins", 3);
    EXPECT_EQ(store->readBack()->getInt("Coins"), 3);
    EXPECT_TRUE(warnings().empty());
}

// A child runs frames as the program does (hold, several writes, hand the
// commit over, and show the frame before once its commit has landed) and
// reports each frame it shows; it is killed at an arbitrary point. Every
// reported frame is on disk whole, and no frame is there in part.
TEST_F(PrefsStoreTest, AKillBetweenFrameCommitsLosesNothingShown) {
    int32_t shown = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(numbered("round ", round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto store = PrefsStore::open(file_, {.checkpointEvery = 8});
            uint64_t previousCommits = store->commitsHandedOver();
            for (int32_t frame = store->getInt("frame") + 1;; ++frame) {
                store->holdWrites();
                store->setInt("frame", frame);
                store->setFloat("PlayTime", static_cast<float>(frame));
                store->setString("echo", std::to_string(frame));
                store->commitHeldWrites();
                store->awaitCommitted(previousCommits);
                const int32_t shownFrame = frame - 1;
                if (write(fds[1], &shownFrame, sizeof shownFrame) != sizeof shownFrame) _exit(1);
                previousCommits = store->commitsHandedOver();
            }
        }
        close(fds[1]);
        for (int n = 0; n < 600 + 400 * round; ++n) {
            int32_t value;
            ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
            ASSERT_GE(value, shown);
            shown = value;
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto store = PrefsStore::open(file_);
        const int32_t frame = store->getInt("frame");
        EXPECT_GE(frame, shown);
        EXPECT_EQ(store->getFloat("PlayTime"), static_cast<float>(frame));
        EXPECT_EQ(store->getString("echo"), std::to_string(frame));
        EXPECT_TRUE(warnings().empty()) << warnings().front();
    }
}

// Counts the commits that landed, as the writer reports them, so a test can
// wait for the writer without asking the store (asking would wake it).
struct CommitCounter {
    std::mutex m;
    std::condition_variable cv;
    int landed = 0;

    std::function<void()> hook() {
        return [this] {
            const std::lock_guard lock(m);
            ++landed;
            cv.notify_all();
        };
    }
    int count() {
        const std::lock_guard lock(m);
        return landed;
    }
    // The limit only keeps a fault from hanging the test.
    bool waitFor(int commits) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 20s, [&] { return landed >= commits; });
    }
};

// One frame's commit: its number under a shared key and a key of its own, so
// the file tells whether every frame landed and which one landed last.
void writeFrame(PrefsStore& store, int32_t n) {
    store.holdWrites();
    store.setInt("frame", n);
    store.setInt(numbered("f", n), n);
    store.commitHeldWrites();
}

std::vector<Entry> framesUpTo(int32_t last) {
    std::vector<Entry> entries{{"frame", last}};
    for (int32_t n = 1; n <= last; ++n) entries.push_back({numbered("f", n), n});
    return entries;
}

// Frames nobody is shown leave the writer asleep, their commits queued; a
// shown frame, anyone who asks for a commit and a queue of wakeWriterAt
// commits each wake it once, and then every queued frame lands, in order,
// each its own commit.
TEST_F(PrefsStoreTest, QueuedFrameCommitsLandInOrderOnceAFrameIsShownOrACommitAskedFor) {
    struct Case {
        const char* what;
        std::function<void(PrefsStore& store, bool& shown, CommitCounter& commits)> ask;
        int32_t frames;   // in the file afterwards
        int32_t commits;  // landed afterwards
        std::vector<Entry> more;
    };
    const Case cases[] = {
        {"a shown frame",
         [](PrefsStore& store, bool& shown, CommitCounter& commits) {
             shown = true;
             writeFrame(store, 4);
             EXPECT_TRUE(commits.waitFor(4)) << "the shown frame's commit did not start";
         },
         4, 4, {}},
        {"the queue reaching wakeWriterAt",
         [](PrefsStore& store, bool&, CommitCounter& commits) {
             for (int32_t n = 4; n <= 8; ++n) writeFrame(store, n);
             EXPECT_TRUE(commits.waitFor(8)) << "a queue of eight commits did not wake the writer";
         },
         8, 8, {}},
        {"waiting for the commits", [](PrefsStore& store, bool&, CommitCounter&) { store.awaitAllCommits(); }, 3, 3,
         {}},
        {"reading the file back",
         [](PrefsStore& store, bool&, CommitCounter&) {
             const auto held = store.readBack();
             ASSERT_TRUE(held);
             expectAll(*held, framesUpTo(3));
         },
         3, 3, {}},
        {"a write outside a frame", [](PrefsStore& store, bool&, CommitCounter&) { store.setInt("one", 1); }, 3, 4,
         {{"one", int32_t{1}}}},
        {"writes together outside a frame",
         [](PrefsStore& store, bool&, CommitCounter&) {
             store.writeTogether([&] {
                 store.setInt("a", 1);
                 store.setInt("b", 2);
             });
         },
         3, 4, {{"a", int32_t{1}}, {"b", int32_t{2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file_);
        CommitCounter commits;
        bool shown = false;
        auto store = PrefsStore::open(
            file_, {.afterCommit = commits.hook(), .frameShown = [&] { return shown; }, .wakeWriterAt = 8});
        ASSERT_TRUE(store->persistent());
        for (int32_t n = 1; n <= 3; ++n) writeFrame(*store, n);
        EXPECT_EQ(store->writerWakeUps(), 0u) << "woken for frames nobody is shown";
        c.ask(*store, shown, commits);
        EXPECT_EQ(commits.count(), c.commits);
        EXPECT_EQ(store->writerWakeUps(), 1u);
        store.reset();
        EXPECT_EQ(commits.count(), c.commits) << "closing found commits left over";
        std::vector<Entry> expected = framesUpTo(c.frames);
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        expectAll(*PrefsStore::open(file_), expected);
    }
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// Closing with frames queued and one still held writes them all, in order,
// one commit each, the held one last.
TEST_F(PrefsStoreTest, ClosingWritesAPartFullQueueAndTheHeldFrame) {
    CommitCounter commits;
    auto store = PrefsStore::open(file_, {.afterCommit = commits.hook(), .wakeWriterAt = 8});
    for (int32_t n = 1; n <= 5; ++n) writeFrame(*store, n);
    store->holdWrites();
    store->setInt("frame", 6);
    store->setInt("f6", 6);
    store.reset();
    EXPECT_EQ(commits.count(), 6);
    expectAll(*PrefsStore::open(file_), framesUpTo(6));
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// The queue holds twice wakeWriterAt commits. While the writer is stuck in
// one, the queue fills; the hand-over after that waits until the writer has
// taken the next, and nothing queued is lost or merged.
TEST_F(PrefsStoreTest, AFullQueueMakesTheFrameThreadWaitAndLosesNothing) {
    CommitCounter commits;
    std::mutex m;
    std::condition_variable cv;
    bool stuck = false, release = false;
    auto store = PrefsStore::open(file_, {.afterCommit = commits.hook(),
                                          .beforeCommit =
                                              [&] {
                                                  std::unique_lock lock(m);
                                                  if (stuck) return;
                                                  stuck = true;
                                                  cv.notify_all();
                                                  cv.wait(lock, [&] { return release; });
                                              },
                                          .wakeWriterAt = 2});
    ASSERT_TRUE(store->persistent());
    writeFrame(*store, 1);
    writeFrame(*store, 2);  // wakes the writer, which takes frame 1 and sticks
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return stuck; })) << "two queued commits did not wake the writer";
    }
    for (int32_t n = 3; n <= 5; ++n) writeFrame(*store, n);  // 2 to 5 fill the queue's four slots
    std::atomic<bool> started{false};
    int landedWhenItReturned = -1;
    std::thread sixth([&] {
        started = true;
        writeFrame(*store, 6);
        landedWhenItReturned = commits.count();
    });
    while (!started) std::this_thread::yield();
    // Time for a hand-over that wrongly did not wait to return.
    std::this_thread::sleep_for(20ms);
    {
        const std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    sixth.join();
    EXPECT_GE(landedWhenItReturned, 1) << "a hand-over went into a full queue";
    writeFrame(*store, 7);
    store.reset();
    EXPECT_EQ(commits.count(), 7);
    expectAll(*PrefsStore::open(file_), framesUpTo(7));
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

struct UnusableFile {
    const char* name;
    std::function<void(const fs::path& file)> make;
};

class UnusableFileTest : public PrefsStoreTest, public ::testing::WithParamInterface<UnusableFile> {};

// The original is kept byte for byte beside a fresh, working store.
TEST_P(UnusableFileTest, IsMovedAsideAndTheStoreStartsEmpty) {
    GetParam().make(file_);
    Log::global().clearCaptured();
    const bool isDirectory = fs::is_directory(file_);
    const fs::path probe = isDirectory ? file_ / "inside.txt" : file_;
    const std::string original = readFile(probe);
    const fs::path wal = file_.string() + "-wal";
    const bool hadWal = fs::exists(wal);
    const std::string originalWal = hadWal ? readFile(wal) : "";

    {
        auto store = PrefsStore::open(file_);
        ASSERT_TRUE(store->persistent());
        EXPECT_TRUE(store->all().empty());

        auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::is_directory(aside[0]), isDirectory);
        EXPECT_EQ(readFile(isDirectory ? aside[0] / "inside.txt" : aside[0]), original);
        if (hadWal) {
            EXPECT_EQ(readFile(aside[0].string() + "-wal"), originalWal);
        }

        auto lines = warnings();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file_.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(aside[0].string()), std::string::npos) << lines[0];
        // What the player is told: the store, where the old file went, why.
        ASSERT_TRUE(store->recovery());
        EXPECT_EQ(store->recovery()->file, file_);
        EXPECT_EQ(store->recovery()->keptAs, aside[0]);
        EXPECT_FALSE(store->recovery()->reason.empty());

        store->setInt("Coins", 3);
    }
    auto store = PrefsStore::open(file_);
    expectAll(*store, {{"Coins", int32_t{3}}});
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_FALSE(store->recovery()) << "a file that opens is nothing to tell";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFileTest,
    ::testing::Values(
        UnusableFile{"Garbage",
                     [](const fs::path& f) {
                         std::string junk;
                         for (int i = 0; i < 300; ++i) junk += numbered("not a database ", i) + "\n";
                         writeFile(f, junk);
                         writeFile(f.string() + "-wal", "stale wal of the garbage file");
                     }},
        UnusableFile{"Truncated",
                     [](const fs::path& f) {
                         {
                             auto store = PrefsStore::open(f);
                             for (int i = 0; i < 300; ++i) store->setString(numbered("key", i), std::string(100, 'v'));
                         }
                         fs::resize_file(f, fs::file_size(f) / 2);
                     }},
        // Closing a connection on this file would replay the WAL into it
        // unless the store stops that.
        UnusableFile{"CorruptPagesBesideAWal",
                     [](const fs::path& f) {
                         sqlite3* db = nullptr;
                         sqlite3_open(f.c_str(), &db);
                         sqlite3_exec(db,
                                      "PRAGMA journal_mode=WAL;"
                                      "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
                                      " value) WITHOUT ROWID;"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                                      " INSERT INTO prefs SELECT 'key' || i, 2, printf('%.100c', 'v') FROM n;"
                                      "PRAGMA wal_checkpoint(TRUNCATE);"
                                      "UPDATE prefs SET value = 'new' WHERE key = 'key1';",
                                      nullptr, nullptr, nullptr);
                         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                         sqlite3_close(db);
                         std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
                         file.seekp(2 * 4096);
                         std::string junk(4 * 4096, '\x5a');
                         file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
                     }},
        UnusableFile{"Directory",
                     [](const fs::path& f) {
                         fs::create_directory(f);
                         writeFile(f / "inside.txt", "kept");
                     }},
        UnusableFile{"ForeignPrefsTable",
                     [](const fs::path& f) {
                         sqlite3* db = nullptr;
                         sqlite3_open(f.c_str(), &db);
                         sqlite3_exec(db, "CREATE TABLE prefs (name, data); INSERT INTO prefs VALUES ('a', 1);",
                                      nullptr, nullptr, nullptr);
                         sqlite3_close(db);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsStoreTest, ASecondRecoveryKeepsTheFirstMovedAsideFile) {
    writeFile(file_, "first garbage");
    PrefsStore::open(file_)->setInt("Coins", 1);
    fs::remove(file_);
    writeFile(file_, "second garbage");
    PrefsStore::open(file_);

    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents{readFile(aside[0]), readFile(aside[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
}

TEST_F(PrefsStoreTest, WithNoUsableLocationValuesLastForTheRun) {
    writeFile(dir_ / "blocker", "a file where a directory should be");
    auto store = PrefsStore::open(dir_ / "blocker" / "sub" / PrefsStore::kFileName);
    EXPECT_FALSE(store->persistent());
    ASSERT_EQ(warnings().size(), 1u);
    store->setInt("Coins", 9);
    store->setString("date_time", "2024/03/09 17:05:00");
    store->deleteKey("date_time");
    expectAll(*store, {{"Coins", int32_t{9}}});
}

// The store keeps its file locked while it lives. A second store opened on
// it, in the same process or another, cannot use it: it keeps its values for
// its run only, says so, and leaves the file (and the first store's writes)
// exactly as they are; in particular it never takes the busy file for a bad
// one and moves it aside. Once the first store closes, the file opens as usual.
TEST_F(PrefsStoreTest, ASecondStoreOnAnOpenFileRunsWithoutItAndLeavesItAlone) {
    const PrefsStoreOptions quick{.busyTimeout = 20ms};
    {
        auto first = PrefsStore::open(file_);
        first->setInt("Coins", 5);

        auto second = PrefsStore::open(file_, quick);
        EXPECT_FALSE(second->persistent());
        EXPECT_FALSE(second->recovery());
        EXPECT_TRUE(second->all().empty()) << "it read nothing of the file";
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_NE(warnings()[0].find("locked"), std::string::npos) << warnings()[0];
        second->setInt("Coins", 99);
        second->setString("name", "second");
        EXPECT_EQ(second->getInt("Coins"), 99);

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto other = PrefsStore::open(file_, quick);
            other->setInt("Coins", 77);
            const bool leftAlone = !other->persistent() && !other->recovery() && other->getInt("Coins") == 77;
            _exit(leftAlone ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process found the file usable";

        first->setInt("Jellies", 2);
        EXPECT_EQ(first->getInt("Coins"), 5);
    }
    EXPECT_TRUE(asideFiles().empty());
    Log::global().clearCaptured();
    expectAll(*PrefsStore::open(file_), {{"Coins", int32_t{5}}, {"Jellies", int32_t{2}}});
    EXPECT_TRUE(warnings().empty());
}

// RLIMIT_FSIZE makes the WAL unable to grow, as a full disk would: the
// process gets EFBIG (and, unless ignored, SIGXFSZ) for a write past it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uintmax_t bytes) {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    void (*old_)(int) = nullptr;
};

// A commit that cannot be written keeps its changes readable from memory,
// while readBack() (what a run's summary reports) shows the file as it is;
// the next commit that gets through saves them too, whether it runs on its
// own, held for a frame or as a group.
TEST_F(PrefsStoreTest, WritesThatCannotReachTheFileAreSavedWithTheNextOne) {
    auto store = PrefsStore::open(file_);
    store->setInt("Kept", 1);
    store->setInt("Deleted", 1);
    const fs::path wal = file_.string() + "-wal";
    {
        const FileSizeLimit full(fs::file_size(wal));
        store->setInt("Coins", 5);
        store->deleteKey("Deleted");
        store->holdWrites();
        store->setString("name", "jelly");
        store->commitHeldWrites();
        store->writeTogether([&] { store->setFloat("Magnet", 5.0f); });
    }
    EXPECT_EQ(store->getInt("Coins"), 5);
    EXPECT_FALSE(store->hasKey("Deleted"));
    ASSERT_EQ(warnings().size(), 1u) << "one warning until a write gets through";
    EXPECT_NE(warnings()[0].find("Coins"), std::string::npos) << warnings()[0];
    const auto held = store->readBack();
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->hasKey("Coins"));
    EXPECT_TRUE(held->hasKey("Deleted"));
    EXPECT_FALSE(held->hasKey("name"));

    store->holdWrites();
    store->setInt("Jellies", 2);
    store->commitHeldWrites();
    const std::vector<Entry> expected{{"Kept", int32_t{1}}, {"Coins", int32_t{5}}, {"name", std::string("jelly")},
                                      {"Magnet", 5.0f}, {"Jellies", int32_t{2}}};
    expectAll(*store->readBack(), expected);
    const fs::path killed = dir_ / "killed" / PrefsStore::kFileName;
    fs::create_directories(killed.parent_path());
    copyAsAKillLeavesIt(file_, killed);
    expectAll(*PrefsStore::open(killed), expected);
    EXPECT_EQ(warnings().size(), 1u);
}

// Commits never pause in a run, and each adds a page to the WAL: every
// checkpointEvery pages the store copies the WAL back into the file and the
// WAL starts over. Here commits follow each other with no gap at all, which
// may keep the checkpoint thread from the connection; at twice the mark the
// commit checkpoints itself, so the WAL stays that short (6000 commits
// unchecked would make it 6000 pages), and the file alone holds all but the
// last few commits. Closing copies the rest back and removes the WAL.
TEST_F(PrefsStoreTest, TheWalStaysShortAndIsEmptiedIntoTheFileOnClose) {
    constexpr int kEvery = 64;
    const fs::path wal = file_.string() + "-wal";
    auto valueInMainFile = [](const fs::path& f, const char* key) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(f.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt, nullptr), SQLITE_OK);
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        const int value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    };
    {
        auto store = PrefsStore::open(file_, {.checkpointEvery = kEvery});
        uintmax_t peak = 0;
        for (int32_t i = 0; i < 6000; ++i) {
            store->setInt(numbered("key", i % 20), i);
            if (i % 10 == 0) peak = std::max(peak, fs::file_size(wal));
        }
        EXPECT_LT(peak, (2 * kEvery + 4) * (1024u + 24u) + 32u);
        EXPECT_EQ(store->getInt("key19"), 5999);

        // The main file without its WAL: what the checkpoints put there.
        const fs::path mainOnly = dir_ / "main-only.sqlite3";
        fs::copy_file(file_, mainOnly);
        const int checkpointed = valueInMainFile(mainOnly, "key19");
        EXPECT_GE(checkpointed, 5999 - 20 * (2 * kEvery + 1));
        EXPECT_LE(checkpointed, 5999);
    }
    EXPECT_FALSE(fs::exists(wal));
    EXPECT_EQ(valueInMainFile(file_, "key19"), 5999);
    EXPECT_TRUE(warnings().empty());
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PrefsStoreTest, DefaultDirectoryFollowsXdgDataHome) {
    struct Case {
        const char* xdg;
        fs::path expected;
    };
    const fs::path home = dir_ / "home";
    const fs::path xdg = dir_ / "xdg" / "data";
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : {Case{xdg.c_str(), xdg / "wobble-lanes"},
                          Case{"", home / ".local/share/wobble-lanes"},
                          Case{nullptr, home / ".local/share/wobble-lanes"},
                          Case{"relative/data", home / ".local/share/wobble-lanes"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(PrefsStore::defaultDirectory(), c.expected);
    }

    ScopedEnv xdgEnv("XDG_DATA_HOME", xdg.c_str());
    PrefsStore::open(PrefsStore::defaultDirectory() / PrefsStore::kFileName)->setInt("Coins", 4);
    EXPECT_EQ(PrefsStore::open(xdg / "wobble-lanes" / "prefs.sqlite3")->getInt("Coins"), 4);
}

// A file whose schema is not exactly the store's own is unusable
// like a damaged one. Before, these opened, and every write went where no
// read looked (or a trigger undid it) while set() reported success.
void makeSchema(const fs::path& f, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    WrongSchema, UnusableFileTest,
    ::testing::Values(
        // The fuzzed store: no primary key, every column text.
        UnusableFile{"NoPrimaryKeyTextColumns",
                     [](const fs::path& f) {
                         makeSchema(f, "CREATE TABLE prefs(key TEXT, type TEXT, value TEXT);"
                                       "INSERT INTO prefs VALUES ('Coins', '0', '5');");
                     }},
        UnusableFile{"KeysFoldedToOneCase",
                     [](const fs::path& f) {
                         makeSchema(f, "CREATE TABLE prefs (key TEXT COLLATE NOCASE PRIMARY KEY NOT NULL,"
                                       " type INTEGER NOT NULL, value) WITHOUT ROWID;");
                     }},
        UnusableFile{"ATriggerBesideTheTable",
                     [](const fs::path& f) {
                         makeSchema(f, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
                                       " value) WITHOUT ROWID;"
                                       "CREATE TRIGGER undo AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END;");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit writes whole pages, so a new file takes small ones; a file
// written with larger pages keeps them, and everything in it.
TEST_F(PrefsStoreTest, NewFilesTakeSmallPagesAndOlderFilesKeepTheirs) {
    auto pageSize = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const int size = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return size;
    };
    PrefsStore::open(file_)->setInt("Coins", 3);
    EXPECT_EQ(pageSize(), 1024);

    fs::remove(file_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=4096; PRAGMA journal_mode=WAL;"
                           "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"
                           " WITHOUT ROWID;"
                           "INSERT INTO prefs VALUES ('Coins', 0, 7), ('date_time', 2, '2024/03/09 17:05:00');"
                           "PRAGMA wal_checkpoint(TRUNCATE);"
                           "UPDATE prefs SET value = 8 WHERE key = 'Coins';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed as a killed program leaves it, the update in its WAL only, with
    // the shared-memory index an ordinary connection keeps beside it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(fs::exists(file_.string() + "-wal"));
    ASSERT_TRUE(fs::exists(file_.string() + "-shm"));
    {
        auto store = PrefsStore::open(file_);
        EXPECT_EQ(store->getInt("Coins"), 8);
        store->setInt("Jellies", 2);
        store->deleteKey("date_time");
    }
    EXPECT_EQ(pageSize(), 4096);
    expectAll(*PrefsStore::open(file_), {{"Coins", int32_t{8}}, {"Jellies", int32_t{2}}});
    EXPECT_TRUE(warnings().empty());
}

// The browser build keeps the store with a rollback journal and copies the
// file to persistent storage after each commit. That copy is complete only
// if the file alone holds every committed change (no WAL beside it) and the
// hook fires after each change that landed, including a retried one.
TEST_F(PrefsStoreTest, RollbackJournalKeepsEverythingInTheFileAndReportsEachCommit) {
    int commits = 0;
    const PrefsStoreOptions options{.journal = PrefsJournal::Rollback, .afterCommit = [&] { ++commits; },
                                    .busyTimeout = 20ms};
    auto store = PrefsStore::open(file_, options);
    ASSERT_TRUE(store->persistent());
    store->setInt("Coins", 5);
    store->setFloat("Volume", 0.5f);
    store->setString("name", "jelly");
    store->deleteKey("name");
    EXPECT_EQ(commits, 4);

    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &blocker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("Jellies", 2);
    EXPECT_EQ(commits, 4) << "a write that did not land must not be copied as saved";
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);
    store->setInt("ShieldCount", 1);
    EXPECT_EQ(commits, 5);

    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(file_.string() + companion)) << companion;
    const fs::path copy = dir_ / "copy" / PrefsStore::kFileName;
    fs::create_directories(copy.parent_path());
    fs::copy_file(file_, copy);
    expectAll(*PrefsStore::open(copy, {.journal = PrefsJournal::Rollback}),
              {{"Coins", int32_t{5}}, {"Volume", 0.5f}, {"Jellies", int32_t{2}}, {"ShieldCount", int32_t{1}}});
    EXPECT_EQ(warnings().size(), 1u) << "only the blocked write is reported";
}

// Several keys changed by one action are one commit: the child is killed in
// the middle of the group (after some of its sets returned), and the file
// holds either all of the group or none of it, never a part.
TEST_F(PrefsStoreTest, WritesTogetherLandAsOneCommitOrNotAtAll) {
    int commits = 0;
    {
        auto store = PrefsStore::open(file_, {.afterCommit = [&] { ++commits; }});
        store->writeTogether([&] {
            store->setInt("BoosterUpgrades", 2);
            store->writeTogether([&] { store->setInt("Coins", 500); });
            EXPECT_EQ(store->getInt("Coins"), 500) << "reads inside see the group's own writes";
            store->deleteKey("PlayTime");
        });
        store->writeTogether([] {});
        EXPECT_EQ(commits, 1);
    }
    EXPECT_EQ(PrefsStore::open(file_)->getInt("BoosterUpgrades"), 2);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        auto store = PrefsStore::open(file_);
        store->writeTogether([&] {
            store->setInt("BoosterUpgrades", 3);
            store->setInt("Coins", 0);
            const char done = 1;
            if (write(fds[1], &done, 1) != 1) _exit(1);
            pause();  // killed here, inside the group
        });
        _exit(1);
    }
    close(fds[1]);
    char done = 0;
    ASSERT_EQ(read(fds[0], &done, 1), 1);
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto store = PrefsStore::open(file_);
    EXPECT_EQ(store->getInt("BoosterUpgrades"), 2);
    EXPECT_EQ(store->getInt("Coins"), 500);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

}  // namespace
}  // namespace wobble
