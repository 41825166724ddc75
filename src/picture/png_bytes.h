// Small facts of the PNG format that the walk, the judgement and the decoder share.
#pragma once

#include <cstdint>

namespace picture {

inline std::uint32_t big_endian_32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Samples in one pixel for each colour type (0 grey, 2 RGB, 3 palette, 4 grey with
// alpha, 6 RGBA); 0 for the types PNG does not define.
inline int samples_per_pixel(int colour_type) {
    switch (colour_type) {
        case 0:
        case 3: return 1;
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

}  // namespace picture
