// The duck's two uses, the window icon and the clickable picture, made from one read.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include "picture/picture.h"  // picture::Error, which loading throws

namespace ui {

// The clickable duck's side, in logical pixels.
inline constexpr int duck_side = 100;

// The window icon's largest side: no window manager or task bar asks for more.
inline constexpr int max_icon_side = 256;

struct DuckPictures {
    QIcon icon;       // the window icon, at most max_icon_side on a side
    QPixmap kaczka1;  // duck_side x duck_side logical pixels at the given pixel ratio
};

// Reads the duck once and makes both of its uses from it. The clickable duck is
// scaled to duck_side * device_pixel_ratio real pixels and carries that ratio, so
// it is drawn pixel for pixel, sharp on dense screens, at its logical size.
// Needs a QGuiApplication. Throws picture::Error.
DuckPictures load_duck_pictures(const QString& path, qreal device_pixel_ratio);

// The window icon made from the picture: at its own size when that is small enough,
// otherwise scaled down to fit max_icon_side, keeping its proportions.
QIcon make_window_icon(const QImage& picture);

}  // namespace ui
