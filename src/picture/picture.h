// Reading a PNG picture, with a true reason when it cannot be read.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

namespace picture {

// What went wrong, as one line: the file's name and the reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The limits of what is read, each refused before decoding as "picture too large"
// with its figures. The largest picture taken, 4096 x 4096 at 16 bits per channel
// with alpha, needs just over 128 MiB even stored without compression; the file
// limit leaves room beside it for metadata and bounds what start-up holds.
inline constexpr qint64 max_file_bytes = 160LL * 1024 * 1024;
// 64 MiB once decoded to 8-bit RGBA; a duck needs nowhere near this many.
inline constexpr qint64 max_pixels = 4096LL * 4096LL;
// libpng's default limit on either side, named here before libpng would refuse it
// in words about its header.
inline constexpr qint64 max_side = 1000000;

// Reads a PNG picture at its own size, as premultiplied 8-bit ARGB32 in sRGB.
// Checks the file itself first (present, a regular file, readable, within the size
// limit, and that before a byte of it is read), then as read_bytes. Throws Error
// naming the file's absolute path.
QImage read_file(const QString& path);

// The same for a file already in memory, named `shown_name` in the error. Walks the
// PNG's chunks before decoding, so that a cut-off or damaged file is named as such
// (which chunk, which byte), checks the limits, then decodes with libpng, whose own
// reason becomes the error when it refuses. Prints nothing. Throws Error.
QImage read_bytes(const QByteArray& bytes, const QString& shown_name);

}  // namespace picture
