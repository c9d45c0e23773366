/*
 * Numbers types from zero in order of first request, so that the cache can use the numbers
 * directly as vector indexes.
 */
#include "engine/core/component_type_cache.h"

#include <atomic>

namespace wobble {

namespace detail {
int32_t nextComponentQueryId() {
    static std::atomic<int32_t> next{0};
    return next++;
}
}  // namespace detail

int32_t ComponentTypeCache::idOf(const std::type_info& type) {
    auto [it, added] = ids_.try_emplace(&type, static_cast<int32_t>(types_.size()));
    if (added) types_.push_back({&type});
    return it->second;
}

}  // namespace wobble
