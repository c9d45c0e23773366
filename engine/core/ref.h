#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace wobble {

// Shared between a scene object or component and every Ref to it, so a Ref
// can tell that its target is gone without owning it.
struct Liveness {
    bool alive = true;
};

// Base of everything a Ref may point at.
class Lifetime {
public:
    Lifetime() : life_(std::make_shared<Liveness>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    virtual ~Lifetime() { life_->alive = false; }

    const std::shared_ptr<Liveness>& liveness() const { return life_; }
    bool alive() const { return life_->alive; }

protected:
    void markDead() { life_->alive = false; }

private:
    std::shared_ptr<Liveness> life_;
};

// A weak handle to a scene object or component. `if (ref)` is the existence
// test: false for an empty Ref and once the target has been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) {
            ptr_ = target;
            life_ = target->liveness();
        }
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : ptr_(other.get()), life_(other.get() ? other.get()->liveness() : nullptr) {}

    explicit operator bool() const { return ptr_ && life_ && life_->alive; }
    T* get() const { return *this ? ptr_ : nullptr; }
    T* operator->() const {
        assert(*this && "dereferenced a Ref whose target does not exist");
        return ptr_;
    }
    T& operator*() const { return *operator->(); }

    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    // Identity, even after destruction (compares what the Ref was bound to).
    bool operator==(const Ref& other) const { return ptr_ == other.ptr_; }
    bool operator==(const T* other) const { return get() == other; }
    const void* identity() const { return ptr_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<Liveness> life_;
};

template <class T, class U>
Ref<T> refCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace wobble
