#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

enum class LogLevel { Info, Warning };

struct LogLine {
    LogLevel level;
    std::string text;
};

// The engine log: single information or warning lines. Lines go to stderr
// unless muted, and to every listener (tests capture lines this way; the
// --events stream forwards them).
class Log {
public:
    using Listener = std::function<void(const LogLine&)>;

    void info(std::string_view text);
    void warning(std::string_view text);

    // Keeps every line in memory until clearCaptured(); used by tests.
    void setCapture(bool on) { capture_ = on; }
    const std::vector<LogLine>& captured() const { return captured_; }
    void clearCaptured() { captured_.clear(); }
    bool contains(std::string_view text) const;

    void setEchoToStderr(bool on) { echo_ = on; }
    int addListener(Listener listener);
    void removeListener(int id);

    // One process-wide log, so code below the scene (the store, the loader)
    // can report without a scene at hand.
    static Log& global();

private:
    void write(LogLevel level, std::string_view text);

    bool capture_ = false;
    bool echo_ = true;
    std::vector<LogLine> captured_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace wobble
