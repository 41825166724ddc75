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
// over its chunks, the limits, then the picture data inflated to the end of its
// zlib stream and its rows' filter types. A picture is refused only where it
// cannot be shown as its header describes: data inflated past the picture's last
// row, and bytes after the zlib stream, are ignored, as zlib and libpng ignore
// them. Holds about 330 KiB of the inflated data at a time, never the picture.
// Fills `header` when given and the walk got that far.
std::string check_png(const unsigned char* bytes, std::size_t size, PngHeader* header = nullptr);

// The same judgement in two steps, for a reader that decodes the picture while it
// is judged. judge_chunks() judges the size, the chunks and the limits, and fills
// `walk`.
std::string judge_chunks(const unsigned char* bytes, std::size_t size, PngWalk& walk);

// Receives the picture's inflated data, its rows with their filter-type bytes, in
// runs, as the judgement finds them sound; never more than the header's picture.
class PictureData {
public:
    virtual void take(const unsigned char* bytes, std::size_t size) = 0;

protected:
    ~PictureData() = default;
};

// The rest of the judgement for a file whose judge_chunks() passed: inflates its
// picture data, checks it, and hands it to `receiver` (may be null) as it goes. A
// refusal can come after some data was handed on.
std::string judge_picture_data(const unsigned char* bytes, const PngWalk& walk, PictureData* receiver);

}  // namespace picture
