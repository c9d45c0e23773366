#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"

namespace wobble {

namespace detail {
int32_t nextComponentQueryId();
}  // namespace detail

// A small number for each type that components are looked up by
// (getComponent<T>, findComponent<T>...), the same in every scene.
template <class T>
int32_t componentQueryId() {
    static const int32_t id = detail::nextComponentQueryId();
    return id;
}

// Answers "is this component a T?" without a dynamic_cast per component:
// whether a component's own type converts to T is the same for every
// component of that type, so it is asked once per pair of types and kept.
// A dynamic_cast that fails compares type names as strings, and lookups by
// type run over every component of the scene many times a frame.
class ComponentTypeCache {
public:
    // The number for a component's own type (typeid of the object).
    int32_t idOf(const std::type_info& type);
    // The component as a T, or null.
    template <class T>
    T* as(Component& c) {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
            return &c;
        } else {
            return asDerived<T>(c);
        }
    }

private:
    template <class T>
    T* asDerived(Component& c) {
        std::vector<int8_t>& answers = answersFor(componentQueryId<T>());
        const auto id = static_cast<size_t>(c.dynamicType_);
        if (id >= answers.size()) answers.resize(types_.size(), kUnknown);
        int8_t& known = answers[id];
        if (known == kUnknown) known = dynamic_cast<T*>(&c) ? kIs : kIsNot;
        if (known == kIsNot) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(&c);
        else
            return dynamic_cast<T*>(&c);
    }

    static constexpr int8_t kUnknown = 0;
    static constexpr int8_t kIs = 1;
    static constexpr int8_t kIsNot = 2;
    struct Known {
        const std::type_info* info;
    };

    std::vector<int8_t>& answersFor(int32_t query) {
        const auto q = static_cast<size_t>(query);
        if (q >= answers_.size()) answers_.resize(q + 1);
        return answers_[q];
    }

    std::vector<Known> types_;
    // Keyed by the type_info's address: two addresses for one type (from two
    // shared libraries) only cost a second number, never a wrong answer.
    std::unordered_map<const std::type_info*, int32_t> ids_;
    std::vector<std::vector<int8_t>> answers_;  // [query][type]
};

}  // namespace wobble
