/*
 * Rescales an in-memory image by nearest-pixel sampling into a fresh buffer, which replaces the
 * old one together with the new dimensions.
 */
#include "engine/present/texture.h"

#include <algorithm>

namespace wobble {

void Texture::resize(int32_t newWidth, int32_t newHeight) {
    newWidth = std::max(newWidth, 0);
    newHeight = std::max(newHeight, 0);
    std::vector<uint32_t> out(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), 0u);
    if (width > 0 && height > 0 && pixels.size() >= static_cast<size_t>(width) * static_cast<size_t>(height)) {
        for (int32_t y = 0; y < newHeight; ++y)
            for (int32_t x = 0; x < newWidth; ++x) {
                // Rounding down keeps sx below width: from 4 columns to 2, x = 1 reads column 2.
                // The product is taken in 64 bits so it can't overflow.
                const int64_t sx = static_cast<int64_t>(x) * width / newWidth;
                const int64_t sy = static_cast<int64_t>(y) * height / newHeight;
                out[static_cast<size_t>(y) * static_cast<size_t>(newWidth) + static_cast<size_t>(x)] =
                    pixels[static_cast<size_t>(sy * width + sx)];
            }
    }
    width = newWidth;
    height = newHeight;
    pixels = std::move(out);
}

}  // namespace wobble
