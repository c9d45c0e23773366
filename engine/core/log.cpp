/*
 * Passes each log line on in a fixed order: kept in memory if capture is on, then, unless it is a
 * hidden debug line, to stderr and to the listeners.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wobble {

void Log::debug(std::string_view text) { write(LogLevel::Debug, text); }
void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }

// Only captured lines are searched, so capture must be on beforehand.
bool Log::contains(std::string_view text) const {
    return std::any_of(captured_.begin(), captured_.end(),
                       [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

int Log::addListener(Listener listener) {
    // Ids are not reused, so removing an old id cannot hit a newer listener.
    int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Log::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

Log& Log::global() {
    static Log log;
    return log;
}

void Log::setDebugShownByDefault(bool on) {
    // The default reaches only logs built later, so a global log that already exists is set by
    // hand.
    debugShownByDefault_ = on;
    global().setDebugShown(on);
}

void Log::write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    if (capture_) captured_.push_back(line);
    if (level == LogLevel::Debug && !debugShown_) return;
    if (echo_) {
        const char* tag = level == LogLevel::Debug ? "[debug]" : level == LogLevel::Info ? "[info]" : "[warning]";
        std::fprintf(stderr, "%s %s\n", tag, line.text.c_str());
    }
    // Copy: a listener may add or remove listeners.
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners) fn(line);
}

}  // namespace wobble
