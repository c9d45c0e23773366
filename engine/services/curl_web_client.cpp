#include "engine/services/curl_web_client.h"

#include <algorithm>
#include <curl/curl.h>

#include "engine/core/settings.h"

namespace wobble {

struct CurlWebClient::Transfer : WebRequest {
    CURL* easy = nullptr;
    Outcome state = Outcome::Pending;
    std::string body;
    std::string failure;
    size_t maxBytes = 0;
    bool tooLarge = false;
    char curlError[CURL_ERROR_SIZE] = {};

    Outcome outcome() const override { return state; }
    const std::string& text() const override { return body; }
    const std::string& error() const override { return failure; }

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
        if (t->body.size() + n > t->maxBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, n);
        return n;
    }
};

CurlWebClient::CurlWebClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

CurlWebClient::~CurlWebClient() {
    for (auto& t : transfers_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        if (t->state == WebRequest::Outcome::Pending) t->fail("the web client was shut down");
    }
    transfers_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

std::shared_ptr<WebRequest> CurlWebClient::get(const std::string& url, const WebRequestLimits& limits) {
    auto t = std::make_shared<Transfer>();
    if (!Browser::isWebAddress(url)) {
        t->fail("not an http(s) address");
        return t;
    }
    t->easy = curl_easy_init();
    if (!t->easy || !multi_) {
        t->fail("the web client could not start a transfer");
        if (t->easy) curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        return t;
    }
    t->maxBytes = limits.maxBytes;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, limits.timeoutMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, limits.timeoutMs));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // No signals: the main thread must never be interrupted by a resolver.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->curlError);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        curl_easy_cleanup(e);
        t->easy = nullptr;
        t->fail("the web client could not start a transfer");
        return t;
    }
    transfers_.push_back(t);
    return t;
}

void CurlWebClient::poll() {
    if (transfers_.empty()) return;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* e = msg->easy_handle;
        Transfer* t = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        const CURLcode code = msg->data.result;
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            t->fail("the answer is larger than " + std::to_string(t->maxBytes) + " bytes");
        } else if (code != CURLE_OK) {
            t->fail(t->curlError[0] ? t->curlError : curl_easy_strerror(code));
        } else if (status < 200 || status >= 300) {
            t->fail("the server answered with status " + std::to_string(status));
        } else {
            t->state = WebRequest::Outcome::Ok;
        }
        curl_multi_remove_handle(multi, e);
        curl_easy_cleanup(e);
        t->easy = nullptr;
    }
    std::erase_if(transfers_, [](const auto& t) { return t->easy == nullptr; });
}

size_t CurlWebClient::inFlight() const { return transfers_.size(); }

}  // namespace wobble
