// Checked reading of PNG pictures: the file, the PNG chunk structure, the limits, then decoding.
#include "ui/picture.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>

#include "ui/png_walk.h"

namespace ui {
namespace {

[[noreturn]] void fail(const QString& shown_name, const QString& reason) {
    throw PictureError((shown_name + ": " + reason).toStdString());
}

QString too_large(const PngHeader& header, const QString& limit) {
    return QString("picture too large: %1x%2 pixels, %3").arg(header.width).arg(header.height).arg(limit);
}

QString file_too_large(qint64 size) {
    return QString("picture too large: a file of %1 bytes, at most %2 bytes").arg(size).arg(max_picture_file_bytes);
}

// Frees libpng's state if decoding stops between its two steps.
struct PngImageGuard {
    png_image& image;
    ~PngImageGuard() { png_image_free(&image); }
};

}  // namespace

QImage read_picture_bytes(const QByteArray& bytes, const QString& shown_name) {
    if (bytes.size() > max_picture_file_bytes) fail(shown_name, file_too_large(bytes.size()));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const PngWalk walk = walk_png(data, std::size_t(bytes.size()));
    if (!walk.passed()) fail(shown_name, describe(walk));

    const PngHeader& header = walk.header;
    if (header.width > max_picture_side || header.height > max_picture_side)
        fail(shown_name, too_large(header, QString("at most %1 pixels on a side").arg(max_picture_side)));
    if (qint64(header.width) * header.height > max_picture_pixels)
        fail(shown_name, too_large(header, QString("at most %1 pixels").arg(max_picture_pixels)));

    // libpng prints nothing here: a refusal's reason comes back in image.message.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, std::size_t(bytes.size())))
        fail(shown_name, QString("damaged PNG image: ") + image.message);
    const PngImageGuard guard{image};

    // 8-bit sRGB, not premultiplied, which is what Format_RGBA8888 holds. libpng turns
    // a picture whose gAMA says otherwise into sRGB; it does not apply ICC profiles.
    // 16-bit samples without gAMA or sRGB are taken as sRGB too, as image editors
    // write them, not as the linear light libpng would assume.
    image.format = PNG_FORMAT_RGBA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    QImage picture(int(image.width), int(image.height), QImage::Format_RGBA8888);
    if (picture.isNull())
        fail(shown_name, QString("not enough memory for a picture of %1x%2 pixels").arg(image.width).arg(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.bits(), png_int_32(picture.bytesPerLine()), nullptr))
        fail(shown_name, QString("damaged PNG image: ") + image.message);
    return picture;
}

QImage read_picture(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.absoluteFilePath();
    if (info.isSymLink() && !info.exists()) fail(name, "dangling symbolic link to " + info.symLinkTarget());
    if (!info.exists()) fail(name, "no such file");
    if (info.isDir()) fail(name, "is a directory, not a picture");
    if (!info.isFile()) fail(name, "not a regular file");

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) fail(name, "cannot open: " + file.errorString());
    if (file.size() == 0) fail(name, "file is empty");
    if (file.size() > max_picture_file_bytes) fail(name, file_too_large(file.size()));
    // The bytes checked are the bytes decoded, even if the file changes meanwhile.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) fail(name, "cannot read: " + file.errorString());
    file.close();
    return read_picture_bytes(bytes, name);
}

}  // namespace ui
