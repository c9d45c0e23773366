#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/web_request.h"

namespace wobble {

struct CurlFunctions;

// Web requests over libcurl's multi interface: transfers run inside poll(),
// which never waits, so a slow answer costs a frame nothing. Every request
// has a timeout and a size cap, follows no redirects and speaks http(s) only.
//
// libcurl itself is opened on a worker thread when the first request is
// made, so a run that asks nothing never loads it and the frame that asks
// does not wait for it; requests made before it is ready wait in a queue,
// their timeouts running. A libcurl that cannot be opened fails every
// request with the loader's reason and logs it once.
class CurlWebClient : public WebClient {
public:
    // libcurl by its ABI name: any libcurl 4 release serves.
    static constexpr const char* kLibrary = "libcurl.so.4";

    // `library` is the libcurl to open, by its file name.
    explicit CurlWebClient(std::string library = kLibrary);
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    std::shared_ptr<WebRequest> get(const std::string& url, const WebRequestLimits& limits) override;
    void poll() override;
    // Requests not yet done, queued ones included.
    size_t inFlight() const;

private:
    struct Transfer;
    enum class Library { NotOpened, Opening, Ready, Failed };

    void startOpening();
    // Opens libcurl and sets it up, then publishes the outcome in `state_`.
    void openLibrary();
    // Once the worker has finished: starts or fails what waited for it.
    void takeLibrary(Library state);
    void start(const std::shared_ptr<Transfer>& t);

    std::string library_;
    std::thread opener_;
    // Written by the worker, published by `state_`: read only once it says
    // Ready or Failed.
    std::atomic<Library> state_{Library::NotOpened};
    const CurlFunctions* curl_ = nullptr;
    void* multi_ = nullptr;
    std::string openError_;

    std::vector<std::shared_ptr<Transfer>> waiting_;    // made before the library was ready
    std::vector<std::shared_ptr<Transfer>> transfers_;  // on the multi handle
};

}  // namespace wobble
