#pragma once

#include <cstdint>
#include <vector>

namespace wobble {

// A list's length as the 32-bit bound of a random draw over its entries.
template <class T>
int32_t sizeOf(const std::vector<T>& v) {
    return static_cast<int32_t>(v.size());
}

}  // namespace wobble
