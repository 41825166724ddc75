// Checked reading of PNG pictures.
#include "ui/picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace ui {
namespace {

[[noreturn]] void fail(const QFileInfo& info, const QString& reason) {
    throw PictureError((info.absoluteFilePath() + ": " + reason).toStdString());
}

}  // namespace

QImage read_picture(const QString& path, QSize scaled_size) {
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists()) fail(info, "dangling symbolic link");
    if (!info.exists()) fail(info, "no such file");
    if (info.isDir()) fail(info, "is a directory, not a picture");
    if (!info.isFile()) fail(info, "not a regular file");

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) fail(info, "cannot open: " + file.errorString());
    if (file.size() == 0) fail(info, "file is empty");

    static const QByteArray png_signature("\x89PNG\r\n\x1a\n", 8);
    if (file.peek(png_signature.size()) != png_signature) fail(info, "not a PNG image");

    QImageReader reader(&file, "png");
    const QSize announced = reader.size();
    if (!announced.isValid()) fail(info, "damaged PNG image: cannot read its header");
    if (qint64(announced.width()) * announced.height() > max_picture_pixels)
        fail(info, QString("picture too large: %1x%2 pixels, at most %3 pixels")
                       .arg(announced.width())
                       .arg(announced.height())
                       .arg(max_picture_pixels));

    if (scaled_size.isValid()) reader.setScaledSize(scaled_size);
    QImage image = reader.read();
    if (image.isNull()) fail(info, "damaged PNG image: " + reader.errorString());
    return image;
}

}  // namespace ui
