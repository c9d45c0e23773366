#pragma once

#include <cstdint>
#include <random>

namespace wobble {

// The one shared generator. The draws are computed from raw 32-bit outputs
// (not std:: distributions) so a seed gives the same numbers on every
// standard library, which replays and determinism tests depend on.
class Random {
public:
    Random();
    explicit Random(uint64_t seed) { setSeed(seed); }

    void setSeed(uint64_t seed);
    uint64_t seed() const { return seed_; }

    // Uniform integer in [a, n): the upper bound is excluded. n <= a gives a.
    int32_t range(int32_t a, int32_t n);
    // Uniform float in [a, b]: both bounds included.
    float range(float a, float b);
    // Uniform float in [0, 1].
    float value();

    uint32_t nextRaw() { return static_cast<uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
    uint64_t seed_ = 0;
};

}  // namespace wobble
