/*
 * Hands each caller the next unused slot number, from any thread.
 */
#include "engine/core/services.h"

#include <atomic>

namespace wobble::detail {

size_t nextServiceSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

}  // namespace wobble::detail
