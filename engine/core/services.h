#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace wobble {

// Engine services behind small interfaces (camera shake, audio output, ad
// services, the browser, quitting). The app or a test registers the ones
// it has; game code asks and copes with an absent one.
class Services {
public:
    template <class T>
    void provide(T* service) {
        map_[std::type_index(typeid(T))] = service;
    }
    template <class T>
    T* get() const {
        auto it = map_.find(std::type_index(typeid(T)));
        return it == map_.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T>
    void remove() {
        map_.erase(std::type_index(typeid(T)));
    }

private:
    std::unordered_map<std::type_index, void*> map_;
};

}  // namespace wobble
