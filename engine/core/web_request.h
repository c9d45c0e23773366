#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace wobble {

// One web GET in flight. Nothing blocks: done() only reports, and the
// client advances transfers when it is polled on the main thread.
class WebRequest {
public:
    enum class Outcome { Pending, Ok, Failed };

    virtual ~WebRequest() = default;
    virtual Outcome outcome() const = 0;
    bool done() const { return outcome() != Outcome::Pending; }
    // The response body; only meaningful once the outcome is Ok.
    virtual const std::string& text() const = 0;
    // Why it failed (timeout, too large, no connection...), for the log.
    virtual const std::string& error() const = 0;
};

struct WebRequestLimits {
    // The whole transfer, connection included.
    long timeoutMs = 5000;
    // A body larger than this fails the request instead of growing memory.
    size_t maxBytes = 16 * 1024;
};

// The web request service. A real client talks to the network; without one
// (tests, builds without a network stack) a request cannot be made.
class WebClient {
public:
    virtual ~WebClient() = default;
    // Only http and https addresses are requested; anything else fails.
    virtual std::shared_ptr<WebRequest> get(const std::string& url, const WebRequestLimits& limits) = 0;
    // Moves every transfer on without waiting; call once a frame or from a
    // wait condition. Cheap when nothing is in flight.
    virtual void poll() = 0;
};

}  // namespace wobble
