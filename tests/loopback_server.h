/*
 * Runs a tiny HTTP server on a background thread that takes connections one after another: accept,
 * read the request head, count it, then reply or stay silent. Every wait is a short poll that
 * rechecks the stop flag, which lets the destructor end the thread even when a client stalls.
 * Accepted sockets stay open until destruction.
 */
#pragma once

// A one-thread HTTP server on 127.0.0.1 for web request tests: it answers
// every request the same way, or keeps the connection open and says nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace wobble::testing {

class LoopbackServer {
public:
    enum class Mode { Answer, Silent };

    // status and body of the answer; Silent never answers.
    LoopbackServer(Mode mode, int status = 200, std::string body = "") : mode_(mode), status_(status), body_(std::move(body)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port, which getsockname reads back below for url().
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket is already listening and the port is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // The join must come before the closes: the thread uses these descriptors and appends to
        // open_ without a lock.
        stop_ = true;
        thread_.join();
        for (int fd : open_) ::close(fd);
        ::close(listen_);
    }

    std::string url(const std::string& path = "/now") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            open_.push_back(fd);
            readRequest(fd);
            // Counted before any reply, so Silent requests count too and a client holding its
            // answer is already included.
            ++requests_;
            if (mode_ == Mode::Silent) continue;
            std::string head = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
            sendAll(fd, head);
            sendAll(fd, body_);
        }
    }
    void readRequest(int fd) {
        std::string seen;
        char buf[1024];
        // Searching everything received so far finds a blank line split across two reads. A
        // request body is not waited for.
        while (!stop_ && seen.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            seen.append(buf, static_cast<size_t>(n));
        }
    }
    void sendAll(int fd, const std::string& data) {
        size_t sent = 0;
        while (!stop_ && sent < data.size()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the test program. A send may take only part of the data,
            // hence the running offset.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client hung up (it stopped reading past its cap)
            sent += static_cast<size_t>(n);
        }
    }

    Mode mode_;
    int status_;
    std::string body_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<int> open_;
    std::thread thread_;
};

}  // namespace wobble::testing
