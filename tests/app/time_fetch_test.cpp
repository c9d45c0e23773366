/*
 * Runs the date and time fetch over real HTTP against a loopback server and checks what the
 * manager ends up holding. Each case builds a Fetch on the server's URL, which starts the manager,
 * then calls settle() to step frames until the log reports success or failure. Only after that are
 * the manager's fields and the log compared. The manager is also reachable through a static
 * pointer, which each Fetch clears when it goes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "engine/services/curl_web_client.h"
#include "game/economy/rewards.h"
#include "tests/game/world.h"
#include "tests/loopback_server.h"

namespace wobble {
namespace {

using testing::LoopbackServer;

// The clock service against a server on the loopback address, through the
// program's real web client, one frame every few milliseconds.
struct Fetch {
    testing::World w;
    CurlWebClient client;
    TimeManager* manager = nullptr;

    explicit Fetch(const std::string& url) {
        w.engine.services().provide<WebClient>(&client);
        w.engine.settings().set(TimeManager::kTimeoutSetting, 300);
        w.engine.settings().set(TimeManager::kMaxBytesSetting, 4096);
        SceneObject& o = w.dormant("Clock");
        manager = o.addComponent<TimeManager>();
        manager->_url = url;
        // Marker values set before activation, so a failed fetch can be seen to have left both
        // fields alone.
        manager->_currentDate = manager->_currentTime = "kept";
        o.setActive(true);
    }
    ~Fetch() { TimeManager::sharedInstance = nullptr; }

    // Frames until the fetch has said how it went; false if it never did.
    bool settle() {
        // The reply arrives in real time, not frame time: 500 rounds with a 5 ms sleep give it at
        // least 2.5 s.
        for (int f = 0; f < 500; ++f) {
            w.frames(1);
            if (w.logCount("==> step 2. Got the info from internet!") + failures() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int failures() {
        int n = 0;
        // rfind at position 0 is a prefix test; each matching line adds one.
        for (const auto& l : w.engine.log().captured())
            n += l.text.rfind("==> the time request failed: ", 0) == 0;
        return n;
    }
};

TEST(TimeFetch, DateAndTimeComeFromTheEndpoint) {
    const struct {
        const char* body;
        const char* date;
        const char* time;
    } cases[] = {{"2024-03-09/17:05:00", "2024-03-09", "17:05:00"},
                 {"2024-03-09/17:05:00/CET", "2024-03-09", "17:05:00"}};
    // The second body has a third part, which stays in _timeData but reaches neither date nor
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LoopbackServer server(LoopbackServer::Mode::Answer, 200, c.body);
        Fetch f(server.url());
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.failures(), 0);
        EXPECT_EQ(f.manager->_timeData, c.body);
        EXPECT_EQ(f.manager->getCurrentDateNow(), c.date);
        EXPECT_EQ(f.manager->getCurrentTimeNow(), c.time);
        EXPECT_EQ(f.w.logCount(std::string("The date is : ") + c.date), 1);
        EXPECT_EQ(f.w.logCount(std::string("The time is : ") + c.time), 1);
    }
}

TEST(TimeFetch, ASilentOrHugeAnswerChangesNothing) {
    LoopbackServer silent(LoopbackServer::Mode::Silent);
    // 5 + 1048576 bytes, far over the 4096 set in Fetch.
    LoopbackServer huge(LoopbackServer::Mode::Answer, 200, "2024/" + std::string(1 << 20, '9'));
    for (const LoopbackServer* server : {&silent, &huge}) {
        Fetch f(server->url());
        ASSERT_TRUE(f.settle()) << "the fetch never ended";
        EXPECT_EQ(f.failures(), 1);
        EXPECT_EQ(f.w.logCount("==> step 2. Got the info from internet!"), 0);
        EXPECT_TRUE(f.manager->_timeData.empty());
        EXPECT_EQ(f.manager->getCurrentDateNow(), "kept");
        EXPECT_EQ(f.manager->getCurrentTimeNow(), "kept");
    }
}

}  // namespace
}  // namespace wobble
