#pragma once

#include <cstdint>
#include <vector>

namespace wobble {

// An RGBA image held in memory, and how often it was sent to the graphics
// device. Resizing samples the nearest source pixel.
struct Texture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // row by row, width * height
    int32_t uploads = 0;

    void resize(int32_t newWidth, int32_t newHeight);
    // The front end picks the new pixels up on its next frame.
    void upload() { ++uploads; }
};

}  // namespace wobble
