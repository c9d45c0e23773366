/*
 * Runs a libcurl-backed web client against a loopback HTTP server and checks how requests end:
 * with the body, or failed with a reason in the error text. get() hands back a request at once,
 * and repeated poll() calls on the test's own thread carry it forward until done() turns true. The
 * tests therefore poll first and read outcome, text and error afterwards. The server's request
 * count shows what actually reached the network.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/services/curl_web_client.h"
#include "tests/loopback_server.h"

namespace wobble {
namespace {

using testing::LoopbackServer;

// Polls as a game loop would, a frame at a time, until the request is done
// or `frames` frames have passed; returns the frames it took.
int pollUntilDone(CurlWebClient& client, const WebRequest& request, int frames = 600) {
    for (int f = 0; f < frames; ++f) {
        client.poll();
        // Checked after the poll, so a request finishing on the very last of 600 polls returns
        // 599. A result equal to `frames` therefore means it never finished, which is what the
        // callers' ASSERT_LT relies on.
        if (request.done()) return f;
        // With the default 600 frames this allows at least six seconds in total.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return frames;
}

TEST(CurlWebClient, AnswerBodyArrivesThroughPolling) {
    // Declared before the client, so it is destroyed after it and outlives any transfer.
    LoopbackServer server(LoopbackServer::Mode::Answer, 200, "2024-03-09/17:05:00");
    CurlWebClient client;
    auto request = client.get(server.url(), {});
    // Nothing has happened before the first poll: get() never waits.
    EXPECT_FALSE(request->done());
    ASSERT_LT(pollUntilDone(client, *request), 600);
    EXPECT_EQ(request->outcome(), WebRequest::Outcome::Ok) << request->error();
    EXPECT_EQ(request->text(), "2024-03-09/17:05:00");
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST(CurlWebClient, SilentServerTimesOutWithoutHoldingAFrame) {
    LoopbackServer server(LoopbackServer::Mode::Silent);
    CurlWebClient client;
    WebRequestLimits limits;
    // Roughly 30 polls of 10 ms, far below the 600 allowed, so the client's timeout ends the
    // request before the loop gives up.
    limits.timeoutMs = 300;
    auto request = client.get(server.url(), limits);
    // Polls return while the server keeps quiet.
    client.poll();
    client.poll();
    EXPECT_FALSE(request->done());
    ASSERT_LT(pollUntilDone(client, *request), 600) << "the timeout never ended the request";
    EXPECT_EQ(request->outcome(), WebRequest::Outcome::Failed);
    EXPECT_TRUE(request->text().empty());
    EXPECT_FALSE(request->error().empty());
}

TEST(CurlWebClient, AnswerPastTheSizeCapFailsAndKeepsNothing) {
    // The body is 1,048,576 bytes, 256 times the 4096-byte cap set below.
    LoopbackServer server(LoopbackServer::Mode::Answer, 200, std::string(1 << 20, 'x'));
    CurlWebClient client;
    WebRequestLimits limits;
    limits.maxBytes = 4096;
    auto request = client.get(server.url(), limits);
    ASSERT_LT(pollUntilDone(client, *request), 600);
    EXPECT_EQ(request->outcome(), WebRequest::Outcome::Failed);
    EXPECT_TRUE(request->text().empty());
    // The error has to name the limit that was exceeded.
    EXPECT_NE(request->error().find("4096"), std::string::npos) << request->error();
}

TEST(CurlWebClient, ServerErrorsAndOtherSchemesFail) {
    LoopbackServer server(LoopbackServer::Mode::Answer, 500, "oops");
    CurlWebClient client;
    auto request = client.get(server.url(), {});
    ASSERT_LT(pollUntilDone(client, *request), 600);
    EXPECT_EQ(request->outcome(), WebRequest::Outcome::Failed);
    EXPECT_NE(request->error().find("500"), std::string::npos) << request->error();

    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        auto refused = client.get(address, {});
        // No poll comes between get() and this check, so a refused scheme must already have failed
        // when get() returns.
        EXPECT_EQ(refused->outcome(), WebRequest::Outcome::Failed) << address;
    }
    // Only the first get() counts here; a retry after the 500 would make it 2.
    EXPECT_EQ(server.requests(), 1);
}

TEST(CurlWebClient, RequestThatOutwaitsItsTimeoutForTheLibraryNeverStarts) {
    LoopbackServer server(LoopbackServer::Mode::Answer, 200, "late");
    CurlWebClient client;
    WebRequestLimits limits;
    limits.timeoutMs = 1;
    auto request = client.get(server.url(), limits);
    // The timeout runs from the request: time spent opening libcurl counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_LT(pollUntilDone(client, *request), 600);
    EXPECT_EQ(request->outcome(), WebRequest::Outcome::Failed);
    EXPECT_NE(request->error().find("timed out"), std::string::npos) << request->error();
    EXPECT_EQ(client.inFlight(), 0u);
    // The 20 ms sleep used up the 1 ms limit before the first poll, so the server must see no
    // request at all.
    EXPECT_EQ(server.requests(), 0);
}

TEST(CurlWebClient, MissingLibraryFailsEveryRequestAndSaysWhyOnce) {
    Log::global().setCapture(true);
    // The log is shared by the whole process, so lines captured earlier would upset the count
    // below.
    Log::global().clearCaptured();
    CurlWebClient client("libwobble-no-such-curl.so.4");
    auto first = client.get("http://127.0.0.1:9/", {});
    auto second = client.get("http://127.0.0.1:9/", {});
    ASSERT_LT(pollUntilDone(client, *first), 600);
    // Asked for after the load has already failed, unlike the first two, so it covers the path
    // where the failure is known.
    auto later = client.get("http://127.0.0.1:9/", {});
    client.poll();
    for (const auto* r : {first.get(), second.get(), later.get()}) {
        EXPECT_EQ(r->outcome(), WebRequest::Outcome::Failed);
        EXPECT_NE(r->error().find("cannot load libwobble-no-such-curl.so.4"), std::string::npos) << r->error();
    }
    int warnings = 0;
    // Searching with rfind from position 0 is a prefix test, and each matching warning adds 1 to
    // the count.
    for (const auto& line : Log::global().captured())
        warnings += line.level == LogLevel::Warning && line.text.rfind("the web client is off: cannot load", 0) == 0;
    EXPECT_EQ(warnings, 1);
    Log::global().setCapture(false);
    Log::global().clearCaptured();
}

}  // namespace
}  // namespace wobble
