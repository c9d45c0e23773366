#pragma once

#include <memory>
#include <vector>

#include "engine/core/web_request.h"

namespace wobble {

// Web requests over libcurl's multi interface: transfers run inside poll(),
// which never waits, so a slow answer costs a frame nothing. Every request
// has a timeout and a size cap, follows no redirects and speaks http(s) only.
class CurlWebClient : public WebClient {
public:
    CurlWebClient();
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    std::shared_ptr<WebRequest> get(const std::string& url, const WebRequestLimits& limits) override;
    void poll() override;
    size_t inFlight() const;

private:
    struct Transfer;
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<Transfer>> transfers_;
};

}  // namespace wobble
