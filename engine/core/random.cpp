#include "engine/core/random.h"

#include <chrono>

namespace wobble {

Random::Random() {
    setSeed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void Random::setSeed(uint64_t seed) {
    seed_ = seed;
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    engine_.seed(seq);
}

int32_t Random::range(int32_t a, int32_t n) {
    if (n <= a) return a;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(n) - a);
    // Rejection keeps the draw unbiased for spans that do not divide 2^32.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        r = nextRaw();
    } while (r >= limit);
    return static_cast<int32_t>(a + static_cast<int64_t>(r % span));
}

float Random::value() {
    // 24 bits map exactly onto float's mantissa; dividing by 2^24 - 1
    // reaches 1.0 so the upper bound is included.
    const uint32_t bits = nextRaw() >> 8;
    return static_cast<float>(bits) / 16777215.0f;
}

float Random::range(float a, float b) {
    const float t = value();
    float v = a + (b - a) * t;
    // Rounding may step just outside; keep both bounds inclusive and exact.
    if (t >= 1.0f) v = b;
    if (a <= b) {
        if (v < a) v = a;
        if (v > b) v = b;
    }
    return v;
}

}  // namespace wobble
