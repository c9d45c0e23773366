#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wobble {

// Hashes std::string keys and std::string_view probes alike, so a lookup
// by a view or a literal builds no string. The keys looked up every frame
// are short names ("PlayTime", "Obstacle"), so the hash takes them eight
// bytes at a time rather than byte by byte: a key of up to sixteen bytes
// costs two multiplications. Left without noexcept on purpose: the standard
// library then keeps each key's hash beside it, so a lookup compares hashes
// before keys and never hashes a stored key again to walk its bucket.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const {
        const char* p = key.data();
        const size_t n = key.size();
        uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
        const auto mix = [&h](uint64_t word) {
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 29;
        };
        if (n < 8) {
            uint64_t word = 0;
            for (size_t i = 0; i < n; ++i) word |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
            mix(word);
        } else {
            size_t at = 0;
            for (; at + 8 <= n; at += 8) {
                uint64_t word;
                std::memcpy(&word, p + at, sizeof word);
                mix(word);
            }
            // The last bytes, read as the eight that end the key.
            if (at < n) {
                uint64_t word;
                std::memcpy(&word, p + n - 8, sizeof word);
                mix(word);
            }
        }
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }
};

// A map by string key for look-ups made many times a frame, where a search
// of a sorted map would compare the key with several others on the way.
template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace wobble
