#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
// libc++ 13 (the browser build's) has coroutines under std::experimental only.
#include <experimental/coroutine>
#endif
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace wobble {

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

class Scene;

// What a running sequence waits for; the scheduler resumes it when met.
struct SequenceWait {
    enum class Kind { None, ScaledUntil, UnscaledUntil, NextFrame, Condition };
    Kind kind = Kind::None;
    double until = 0.0;
    int64_t frame = 0;
    std::function<bool()> condition;
};

// Shared by a top-level sequence and the nested sequences it awaits.
struct SequenceTask {
    coro::coroutine_handle<> current;  // innermost frame to resume
    SequenceWait wait;
    Scene* scene = nullptr;
    bool done = false;
    bool running = false;
    bool cancelled = false;
};

// A timed sequence: a coroutine that waits with co_await on the waits below.
// Start one with Component::startSequence; it belongs to the scene object.
class Sequence {
public:
    struct promise_type {
        SequenceTask* task = nullptr;
        coro::coroutine_handle<> continuation;

        Sequence get_return_object() {
            return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            coro::coroutine_handle<> await_suspend(coro::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation) {
                    p.task->current = p.continuation;
                    return p.continuation;
                }
                p.task->done = true;
                return coro::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    using Handle = coro::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { destroy(); }

    Handle release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Awaiting a sequence runs it to its end inside the awaiting one.
    bool await_ready() const noexcept { return !handle_; }
    template <class P>
    coro::coroutine_handle<> await_suspend(coro::coroutine_handle<P> parent) noexcept {
        auto& p = handle_.promise();
        p.task = parent.promise().task;
        p.continuation = parent;
        p.task->current = handle_;
        p.task->wait = {};
        return handle_;
    }
    void await_resume() noexcept {}

private:
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
// Stores the wake condition into the task and suspends. Defined in the .cpp
// because it reads the scene's clocks.
void armWait(SequenceTask& task, SequenceWait::Kind kind, double seconds, std::function<bool()> condition);

struct WaitAwaiter {
    SequenceWait::Kind kind;
    double seconds = 0.0;
    std::function<bool()> condition;

    bool await_ready() const { return kind == SequenceWait::Kind::Condition && condition && condition(); }
    void await_suspend(coro::coroutine_handle<Sequence::promise_type> h) {
        h.promise().task->current = h;
        armWait(*h.promise().task, kind, seconds, std::move(condition));
    }
    void await_resume() noexcept {}
};
}  // namespace detail

// A wait never ends in the frame that began it, so a loop that waits can
// never spin inside one frame. Scaled waits freeze while time scale is 0.
inline detail::WaitAwaiter waitSeconds(float seconds) {
    return {SequenceWait::Kind::ScaledUntil, static_cast<double>(seconds), {}};
}
inline detail::WaitAwaiter waitUnscaledSeconds(float seconds) {
    return {SequenceWait::Kind::UnscaledUntil, static_cast<double>(seconds), {}};
}
inline detail::WaitAwaiter nextFrame() { return {SequenceWait::Kind::NextFrame, 0.0, {}}; }
// Checked at once, then after every frame's ticks until it holds.
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
    return {SequenceWait::Kind::Condition, 0.0, std::move(condition)};
}

}  // namespace wobble
