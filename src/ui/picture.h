// Reading the duck picture, with a true reason when it cannot be read.
#pragma once

#include <QImage>
#include <QString>
#include <stdexcept>

namespace ui {

// What went wrong, as one line: the file's absolute path and the reason.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pictures larger than this are refused before decoding (64 MiB as 32-bit pixels).
inline constexpr qint64 max_picture_pixels = 4096LL * 4096LL;
// Files larger than this are refused before they are read into memory.
inline constexpr qint64 max_picture_file_bytes = 256LL * 1024 * 1024;

// Reads a PNG picture at its own size. Checks the file itself first (present, a
// readable file, not empty, a PNG whose every chunk is whole with a correct CRC,
// a sane header and a sane announced size), since Qt's own messages name the wrong
// reason for several of these and libpng prints its own lines while decoding.
// Whatever libpng prints while decoding is kept off stderr when decoding fails and
// becomes the reason. Throws PictureError.
QImage read_picture(const QString& path);

}  // namespace ui
