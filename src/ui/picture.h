// Reading the duck picture, with a true reason when it cannot be read.
#pragma once

#include <QImage>
#include <QSize>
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

// Reads a PNG picture at its own size, or scaled to `scaled_size` when one is
// given. Checks the file itself first (present, a readable file, not empty, a PNG,
// a sane announced size), since Qt's own messages name the wrong reason for
// several of these. Throws PictureError.
QImage read_picture(const QString& path, QSize scaled_size = {});

}  // namespace ui
