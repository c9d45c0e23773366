/*
 * Runs HTTP GET requests through libcurl's multi interface without waiting on the network. The
 * first valid request starts a worker that opens the library, and requests queue in waiting_ until
 * poll() collects the worker and starts or fails them. After that each poll() advances the
 * transfers and settles the finished ones. The worker hands over curl_, multi_ and openError_
 * through a release store on state_, which is why they are read after an acquire load or a join.
 * The two lists have no lock, so get(), poll() and destruction belong on one thread.
 */
#include "engine/services/curl_web_client.h"

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/services/curl_library.h"

namespace wobble {

struct CurlWebClient::Transfer : WebRequest {
    // Null before the start and again once settled; poll() drops transfers by this.
    CURL* easy = nullptr;
    Outcome state = Outcome::Pending;
    std::string body;
    std::string failure;
    std::string url;
    WebRequestLimits limits;
    // The timeout runs from the request, not from when libcurl took it.
    std::chrono::steady_clock::time_point deadline;
    // Tells an abort by write() from other failures, since curl reports it as a general write
    // error.
    bool tooLarge = false;
    // libcurl writes here during the transfer, so the buffer has to live as long as the easy
    // handle.
    char curlError[CURL_ERROR_SIZE] = {};

    Outcome outcome() const override { return state; }
    const std::string& text() const override { return body; }
    const std::string& error() const override { return failure; }

    // The body is cleared so that a partial answer cannot be taken for a result.
    void fail(std::string why) {
        state = Outcome::Failed;
        failure = std::move(why);
        body.clear();
    }

    // Returning less than was offered makes curl abort the transfer, so an
    // answer past the cap never grows the buffer.
    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // With a cap of 1000 and 900 bytes held, a chunk of 100 is accepted and a chunk of 200
        // aborts.
        if (t->body.size() + n > t->limits.maxBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, n);
        return n;
    }
};

namespace {
constexpr const char* kStartTimedOut = "timed out while the web client was starting";
}

CurlWebClient::CurlWebClient(std::string library) : library_(std::move(library)) {}

CurlWebClient::~CurlWebClient() {
    // The worker writes to this object's members, so it has to finish before anything is torn
    // down.
    if (opener_.joinable()) opener_.join();
    for (auto& t : waiting_) t->fail("the web client was shut down");
    waiting_.clear();
    // In the other states there is nothing to release, because openLibrary undoes its own partial
    // set-up.
    if (state_.load(std::memory_order_acquire) != Library::Ready) return;
    for (auto& t : transfers_) {
        // Each easy handle leaves the multi handle before either is cleaned up, the order libcurl
        // asks for.
        curl_->curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        curl_->curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        if (t->state == WebRequest::Outcome::Pending) t->fail("the web client was shut down");
    }
    transfers_.clear();
    curl_->curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_->curl_global_cleanup();
}

void CurlWebClient::startOpening() {
    state_.store(Library::Opening, std::memory_order_relaxed);
    try {
        opener_ = std::thread([this] { openLibrary(); });
    } catch (const std::system_error&) {
        // No thread to be had: opened here, as the request is made.
        openLibrary();
        // poll() listens only while opener_ is joinable, which it is not here, so the waiting
        // request has to be started or failed now.
        takeLibrary(state_.load(std::memory_order_acquire));
    }
}

void CurlWebClient::openLibrary() {
    std::string error;
    const CurlFunctions* curl = loadCurl(library_, error);
    void* multi = nullptr;
    if (curl && curl->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = library_ + " could not be set up";
        curl = nullptr;
    }
    if (curl) {
        multi = curl->curl_multi_init();
        if (!multi) {
            error = library_ + " could not start a transfer queue";
            // Balances the successful global init, as the destructor cleans up only in the Ready
            // state.
            curl->curl_global_cleanup();
            curl = nullptr;
        }
    }
    curl_ = curl;
    multi_ = multi;
    openError_ = std::move(error);
    // Has to come last: whoever sees the new state with an acquire load also sees the three
    // members set above.
    state_.store(curl ? Library::Ready : Library::Failed, std::memory_order_release);
}

// Returns a handle even for a refused address, so callers look for failure in one place.
std::shared_ptr<WebRequest> CurlWebClient::get(const std::string& url, const WebRequestLimits& limits) {
    auto t = std::make_shared<Transfer>();
    if (!Browser::isWebAddress(url)) {
        t->fail("not an http(s) address");
        return t;
    }
    t->url = url;
    t->limits = limits;
    // A timeout of 0 or less becomes 1 ms.
    t->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1L, limits.timeoutMs));
    // While the worker is at it, or has finished but not yet been heard
    // from by poll(), a request waits; poll() then starts or fails it.
    if (opener_.joinable()) {
        waiting_.push_back(t);
        return t;
    }
    switch (state_.load(std::memory_order_acquire)) {
        case Library::Ready:
            start(t);
            break;
        case Library::Failed:
            // A failed opening is final; later requests get the same error without another try.
            t->fail(openError_);
            break;
        case Library::NotOpened:
        case Library::Opening:
            // Queued first, because startOpening may open the library on the spot and serve the
            // queue before it returns.
            waiting_.push_back(t);
            startOpening();
            break;
    }
    return t;
}

void CurlWebClient::takeLibrary(Library state) {
    // After the join opener_ is no longer joinable, which is how get() and poll() know the opening
    // is over.
    if (opener_.joinable()) opener_.join();
    if (state == Library::Failed) Log::global().warning("the web client is off: " + openError_);
    for (auto& t : waiting_) {
        if (state == Library::Ready) start(t);
        else t->fail(openError_);
    }
    waiting_.clear();
}

void CurlWebClient::start(const std::shared_ptr<Transfer>& t) {
    using namespace std::chrono;
    // Time spent opening counts: with a 5000 ms timeout and 1200 ms of waiting, libcurl is given
    // 3800.
    const long leftMs = static_cast<long>(duration_cast<milliseconds>(t->deadline - steady_clock::now()).count());
    // Zero must not reach libcurl, which reads it as no time limit.
    if (leftMs <= 0) {
        t->fail(kStartTimedOut);
        return;
    }
    t->easy = curl_->curl_easy_init();
    if (!t->easy) {
        t->fail("the web client could not start a transfer");
        return;
    }
    CURL* e = t->easy;
    const auto& c = *curl_;
    c.curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    c.curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so a 3xx answer ends as a failed status in poll().
    c.curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    c.curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, leftMs);
    c.curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, leftMs);
    // Covers sizes the server announces; write() covers those it does not.
    c.curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->limits.maxBytes));
    // No signals: the main thread must never be interrupted by a resolver.
    c.curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    c.curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
    // A raw pointer: the shared_ptr in transfers_ keeps the object alive while libcurl holds it.
    c.curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    c.curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->curlError);
    c.curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (c.curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        c.curl_easy_cleanup(e);
        t->easy = nullptr;
        t->fail("the web client could not start a transfer");
        return;
    }
    transfers_.push_back(t);
}

void CurlWebClient::poll() {
    if (opener_.joinable()) {
        const Library state = state_.load(std::memory_order_acquire);
        if (state == Library::Opening) {
            const auto now = std::chrono::steady_clock::now();
            for (auto& t : waiting_)
                if (now >= t->deadline) t->fail(kStartTimedOut);
            // Timed-out requests leave the queue, so they are not started when the library
            // arrives.
            std::erase_if(waiting_, [](const auto& t) { return t->done(); });
        } else {
            takeLibrary(state);
        }
    }
    if (transfers_.empty()) return;
    const auto& c = *curl_;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    c.curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = c.curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* e = msg->easy_handle;
        Transfer* t = nullptr;
        c.curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        // Copied out now, because the message is no longer valid once its handle is removed.
        const CURLcode code = msg->data.result;
        long status = 0;
        c.curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        // Tested ahead of the general error, which would hide the reason for the abort.
        if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            t->fail("the answer is larger than " + std::to_string(t->limits.maxBytes) + " bytes");
        } else if (code != CURLE_OK) {
            t->fail(t->curlError[0] ? t->curlError : c.curl_easy_strerror(code));
        } else if (status < 200 || status >= 300) {
            t->fail("the server answered with status " + std::to_string(status));
        } else {
            t->state = WebRequest::Outcome::Ok;
        }
        c.curl_multi_remove_handle(multi, e);
        c.curl_easy_cleanup(e);
        t->easy = nullptr;
    }
    // Erased after the loop, since the shared_ptr may be the last owner of the transfer being
    // settled.
    std::erase_if(transfers_, [](const auto& t) { return t->easy == nullptr; });
}

// Includes requests still waiting for the library.
size_t CurlWebClient::inFlight() const { return waiting_.size() + transfers_.size(); }

}  // namespace wobble
