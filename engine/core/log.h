#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

enum class LogLevel { Debug, Info, Warning };

struct LogLine {
    LogLevel level;
    std::string text;
};

// The engine log: single information or warning lines. Lines go to stderr
// unless muted, and to every listener (tests capture lines this way; the
// --events stream forwards them). Debug lines are for a developer looking
// at one subsystem: they are always captured, but reach stderr and the
// listeners only once shown (WOBBLE_DEBUG_LOG set in the environment), so
// a line written every frame does not flood a player's console.
class Log {
public:
    using Listener = std::function<void(const LogLine&)>;

    void debug(std::string_view text);
    void info(std::string_view text);
    void warning(std::string_view text);

    void setDebugShown(bool on) { debugShown_ = on; }
    bool debugShown() const { return debugShown_; }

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

    // Whether logs made from now on (and the global one) show debug lines;
    // the program sets it from its environment at start.
    static void setDebugShownByDefault(bool on);

private:
    static inline bool debugShownByDefault_ = false;
    void write(LogLevel level, std::string_view text);

    bool capture_ = false;
    bool echo_ = true;
    bool debugShown_ = debugShownByDefault_;
    std::vector<LogLine> captured_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace wobble
