// Reading the duck picture, with a true reason when it cannot be read.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

namespace ui {

// What went wrong, as one line: the file's absolute path and the reason.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The limits of what the game reads, each refused before decoding as "picture too
// large" with its figures. The largest picture taken, 4096 x 4096 at 16 bits per
// channel with alpha, needs just over 128 MiB even stored without compression; the
// file limit leaves room beside it for metadata and bounds what start-up holds.
inline constexpr qint64 max_picture_file_bytes = 160LL * 1024 * 1024;
// 64 MiB once decoded to 8-bit RGBA; a duck needs nowhere near this many.
inline constexpr qint64 max_picture_pixels = 4096LL * 4096LL;
// libpng's own limit on either side, which its simplified API gives no way to raise.
inline constexpr qint64 max_picture_side = 1000000;

// Reads a PNG picture at its own size, as premultiplied 8-bit ARGB32 in sRGB. Checks the file itself
// first (present, a readable file, within the size limit), then as read_picture_bytes. Throws
// PictureError naming the file's absolute path.
QImage read_picture(const QString& path);

// The same for a file already in memory, named `shown_name` in the error. Walks
// the PNG's chunks before decoding, so that a cut-off or damaged file is named as
// such (which chunk, which byte), checks the limits, then decodes with libpng, whose
// own reason becomes the error when it refuses. Throws PictureError.
QImage read_picture_bytes(const QByteArray& bytes, const QString& shown_name);

}  // namespace ui
