// Making the window icon and the clickable duck from the one picture read at start-up.
#include "ui/duck_pictures.h"

namespace ui {

QIcon make_window_icon(const QImage& picture) {
    if (picture.width() <= max_icon_side && picture.height() <= max_icon_side)
        return QIcon(QPixmap::fromImage(picture));
    return QIcon(QPixmap::fromImage(
        picture.scaled(max_icon_side, max_icon_side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

DuckPictures load_duck_pictures(const QString& path, qreal device_pixel_ratio) {
    const QImage duck = picture::read_file(path);
    const int side = qMax(1, qRound(duck_side * device_pixel_ratio));
    QPixmap kaczka1 =
        QPixmap::fromImage(duck.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    kaczka1.setDevicePixelRatio(device_pixel_ratio);
    return {make_window_icon(duck), kaczka1};
}

}  // namespace ui
