#pragma once

#include <cstddef>
#include <vector>

namespace wobble {

namespace detail {
size_t nextServiceSlot();
}  // namespace detail

// Engine services behind small interfaces (camera shake, audio output, ad
// services, the browser, quitting). The app or a test registers the ones
// it has; game code asks and copes with an absent one.
class Services {
public:
    template <class T>
    void provide(T* service) {
        const size_t slot = slotOf<T>();
        if (slot >= slots_.size()) slots_.resize(slot + 1, nullptr);
        slots_[slot] = service;
    }
    // Components ask every frame, so an answer is one array read.
    template <class T>
    T* get() const {
        const size_t slot = slotOf<T>();
        return slot < slots_.size() ? static_cast<T*>(slots_[slot]) : nullptr;
    }
    template <class T>
    void remove() {
        if (const size_t slot = slotOf<T>(); slot < slots_.size()) slots_[slot] = nullptr;
    }

private:
    // One number per service interface, the same for every engine of the
    // process.
    template <class T>
    static size_t slotOf() {
        static const size_t slot = detail::nextServiceSlot();
        return slot;
    }

    std::vector<void*> slots_;
};

}  // namespace wobble
