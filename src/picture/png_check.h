// The one judgement of a PNG file that every edition of the game makes before
// showing it: plain C++, so that the browser's core makes it too.
#pragma once

#include <cstddef>
#include <string>

#include "picture/png_walk.h"

namespace picture {

// The limits of what is read, each refused before decoding as "picture too large"
// with its figures. The largest picture taken, 4096 x 4096 at 16 bits per channel
// with alpha, needs just over 128 MiB even stored without compression; the file
// limit leaves room beside it for metadata and bounds what start-up holds.
inline constexpr long long max_file_bytes = 160LL * 1024 * 1024;
// 64 MiB once decoded to 8-bit RGBA; a duck needs nowhere near this many.
inline constexpr long long max_pixels = 4096LL * 4096LL;
// libpng's default limit on either side, named here before libpng would refuse it
// in words about its header.
inline constexpr long long max_side = 1000000;

// "picture too large: a file of <size> bytes, at most <max_file_bytes> bytes".
std::string file_too_large(long long size);

// Why the file cannot be shown, or an empty string when it can: its size, the walk
// over its chunks, the limits, then the picture data decompressed to its end, its
// rows' filter types and its size against the header's. Holds 32 KiB of the
// decompressed data at a time, never the picture. Fills `header` when given and
// the walk got that far.
std::string check_png(const unsigned char* bytes, std::size_t size, PngHeader* header = nullptr);

}  // namespace picture
