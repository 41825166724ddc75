// Checked reading of PNG pictures: the file, the PNG chunk structure, the limits, then decoding.
#include "ui/picture.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/png_walk.h"

namespace ui {
namespace {

// Format_ARGB32 keeps each pixel as one 32-bit 0xAARRGGBB: bytes B, G, R, A in
// memory on a little-endian machine, A, R, G, B on a big-endian one.
constexpr bool argb32_bytes_little_endian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

[[noreturn]] void fail(const QString& shown_name, const QString& reason) {
    throw PictureError((shown_name + ": " + reason).toStdString());
}

QString too_large(const PngHeader& header, const QString& limit) {
    return QString("picture too large: %1x%2 pixels, %3")
        .arg(header.width)
        .arg(header.height)
        .arg(limit);
}

QString file_too_large(qint64 size) {
    return QString("picture too large: a file of %1 bytes, at most %2 bytes")
        .arg(size)
        .arg(max_picture_file_bytes);
}

// Frees libpng's state if decoding stops between its two steps.
struct PngImageGuard {
    png_image& image;
    ~PngImageGuard() { png_image_free(&image); }
};

// Through libpng's simplified API, which prints nothing: a refusal's reason comes
// back in image.message. Decodes into `picture`, made at the header's size; returns
// libpng's reason for refusing, or an empty string.
QString decode_simply(const QByteArray& bytes, QImage& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), std::size_t(bytes.size())))
        return image.message;
    const PngImageGuard guard{image};

    // 8-bit sRGB, not premultiplied, in the byte order of Format_ARGB32. libpng turns
    // a picture whose gAMA says otherwise into sRGB; it does not apply ICC profiles.
    // 16-bit samples without gAMA or sRGB are taken as sRGB too, as image editors
    // write them, not as the linear light libpng would assume.
    image.format = argb32_bytes_little_endian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if (!png_image_finish_read(&image, nullptr, picture.bits(), png_int_32(picture.bytesPerLine()),
                               nullptr))
        return image.message;
    return {};
}

// What libpng's full API needs beside the bytes: where it reads, where it writes,
// and its reason, kept as png_image::message keeps it.
struct FullRead {
    const QByteArray& bytes;
    QImage& picture;
    std::vector<png_bytep> rows{};
    std::size_t position = 0;
    char message[64] = {};

    static void read(png_structp png, png_bytep out, std::size_t length) {
        auto* self = static_cast<FullRead*>(png_get_io_ptr(png));
        if (std::size_t(self->bytes.size()) - self->position < length)
            png_error(png, "read beyond end of data");
        std::memcpy(out, self->bytes.constData() + self->position, length);
        self->position += length;
    }
    static void error(png_structp png, png_const_charp message) {
        auto* self = static_cast<FullRead*>(png_get_error_ptr(png));
        std::snprintf(self->message, sizeof self->message, "%s", message);
        png_longjmp(png, 1);
    }
    static void ignore_warning(png_structp, png_const_charp) {}  // the game keeps no log
};

// libpng 1.6.39's simplified API (as Debian 12 ships it) scales 16-bit samples of an
// interlaced picture into the wrong pixels (pnggroup/libpng issue 853); its full API
// does not, so these pictures go through that, with the same conversions.
QString decode_interlaced_16_bit(const QByteArray& bytes, QImage& picture) {
    FullRead reader{bytes, picture};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, FullRead::error,
                                             FullRead::ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return reader.message;
    }
    png_set_read_fn(png, &reader, FullRead::read);
    png_read_info(png, info);
    png_fixed_point file_gamma = PNG_DEFAULT_sRGB;  // without gAMA, samples are sRGB already
    png_get_gAMA_fixed(png, info, &file_gamma);
    png_set_gamma_fixed(png, PNG_DEFAULT_sRGB, file_gamma);
    png_set_scale_16(png);
    png_set_expand(png);  // tRNS to alpha
    png_set_gray_to_rgb(png);
    if (argb32_bytes_little_endian) {
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    reader.rows.resize(std::size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) reader.rows[std::size_t(y)] = picture.scanLine(y);
    png_read_image(png, reader.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

}  // namespace

QImage read_picture_bytes(const QByteArray& bytes, const QString& shown_name) {
    if (bytes.size() > max_picture_file_bytes) fail(shown_name, file_too_large(bytes.size()));
    const PngWalk walk =
        walk_png(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    if (!walk.passed()) fail(shown_name, describe(walk));

    const PngHeader& header = walk.header;
    if (header.width > max_picture_side || header.height > max_picture_side)
        fail(shown_name,
             too_large(header, QString("at most %1 pixels on a side").arg(max_picture_side)));
    if (qint64(header.width) * header.height > max_picture_pixels)
        fail(shown_name, too_large(header, QString("at most %1 pixels").arg(max_picture_pixels)));

    QImage picture(int(header.width), int(header.height), QImage::Format_ARGB32);
    if (picture.isNull())
        fail(shown_name, QString("not enough memory for a picture of %1x%2 pixels")
                             .arg(header.width)
                             .arg(header.height));
    const QString error = header.interlace == 1 && header.bit_depth == 16
                              ? decode_interlaced_16_bit(bytes, picture)
                              : decode_simply(bytes, picture);
    if (!error.isEmpty()) fail(shown_name, "damaged PNG image: " + error);
    // Premultiplied, in place: Qt scales and draws premultiplied pixels, and would
    // otherwise make a full-size premultiplied copy for each use of the picture.
    // In ARGB32's byte order, the one pixmaps keep, the window icon takes the picture
    // as it is instead of reordering every pixel's bytes.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

QImage read_picture(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.absoluteFilePath();
    if (info.isSymLink() && !info.exists())
        fail(name, "dangling symbolic link to " + info.symLinkTarget());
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
