// Reading a PNG picture, with a true reason when it cannot be read.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

#include "picture/png_check.h"

namespace picture {

// What went wrong, as one line: the file's name and the reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a PNG picture at its own size, as premultiplied 8-bit ARGB32 in sRGB.
// Checks the file itself first (present, a regular file, readable, within the size
// limit, and that before a byte of it is read), then as read_bytes. Throws Error
// naming the file's absolute path.
QImage read_file(const QString& path);

// The same for a file already in memory, named `shown_name` in the error. Judges
// the file with check_png first, so that a cut-off or damaged file is named as such
// (which chunk, which byte) and is refused here exactly as everywhere else the game
// runs, then decodes with libpng, whose own reason becomes the error when it still
// refuses. Prints nothing. Throws Error.
QImage read_bytes(const QByteArray& bytes, const QString& shown_name);

}  // namespace picture
