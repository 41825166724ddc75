// Reading the duck picture, with a true reason when it cannot be read.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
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

// The clickable duck's side, in logical pixels.
inline constexpr int duck_side = 100;

// Reads a PNG picture at its own size. Checks the file itself first (present, a
// readable file, not empty, a PNG whose every chunk is whole with a correct CRC,
// a sane header and a sane announced size), since Qt's own messages name the wrong
// reason for several of these and libpng prints its own lines while decoding.
// Whatever libpng prints while decoding is kept off stderr when decoding fails and
// becomes the reason. Throws PictureError.
QImage read_picture(const QString& path);

struct DuckPictures {
    QIcon icon;       // the window icon, from the picture at its own size
    QPixmap kaczka1;  // duck_side x duck_side logical pixels at the given pixel ratio
};

// Reads the duck once and makes both of its uses from it. The clickable duck is
// scaled to duck_side * device_pixel_ratio real pixels and carries that ratio, so
// it is drawn pixel for pixel, sharp on dense screens, at its logical size.
// Needs a QGuiApplication. Throws PictureError.
DuckPictures load_duck_pictures(const QString& path, qreal device_pixel_ratio);

}  // namespace ui
