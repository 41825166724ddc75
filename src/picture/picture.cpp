// Checked reading of PNG pictures: the file, the PNG chunk structure, the limits, then decoding.
#include "picture/picture.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace picture {
namespace {

// Format_ARGB32 keeps each pixel as one 32-bit 0xAARRGGBB: bytes B, G, R, A in
// memory on a little-endian machine, A, R, G, B on a big-endian one.
constexpr bool argb32_bytes_little_endian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

[[noreturn]] void fail(const QString& shown_name, const QString& reason) {
    throw Error((shown_name + ": " + reason).toStdString());
}

// What libpng's callbacks reach through the pointers libpng keeps: the bytes it
// reads and its reason for refusing them. It lives in decode's caller, so that
// nothing decode reads after libpng's longjmp has changed in decode's own frame.
struct Decoding {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position = 0;
    char reason[200] = {};
};

void read_from_memory(png_structp png, png_bytep out, std::size_t length) {
    auto* decoding = static_cast<Decoding*>(png_get_io_ptr(png));
    if (decoding->size - decoding->position < length) png_error(png, "read beyond end of data");
    std::memcpy(out, decoding->bytes + decoding->position, length);
    decoding->position += length;
}

// Keeps libpng's reason and returns to decode's setjmp: libpng would print the
// reason to the terminal if this returned.
[[noreturn]] void keep_reason(png_structp png, png_const_charp message) {
    auto* decoding = static_cast<Decoding*>(png_get_error_ptr(png));
    std::snprintf(decoding->reason, sizeof decoding->reason, "%s", message);
    png_longjmp(png, 1);
}

// libpng warns where it reads on regardless (a damaged text chunk, data left over
// after the picture's); the game keeps no log, and its only output is its own line.
void ignore_warning(png_structp, png_const_charp) {}

enum class Decoded { picture, refused, out_of_memory };

// Decodes the whole file into `rows`, one pointer per row of the picture's width
// in 8-bit ARGB32 pixels; when libpng refuses, its reason is in decoding.reason.
// libpng's longjmp skips destructors, so everything with one is made by the caller.
Decoded decode(Decoding& decoding, png_bytep* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoding, keep_reason, ignore_warning);
    if (!png) return Decoded::out_of_memory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Decoded::out_of_memory;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::refused;
    }
    png_set_read_fn(png, &decoding, read_from_memory);
    png_read_info(png, info);

    // 8-bit sRGB, not premultiplied. A picture whose gAMA or sRGB chunk says
    // otherwise is turned into sRGB; ICC profiles are not applied. Samples without
    // either chunk are taken as sRGB, 16-bit ones too, as image editors write them,
    // not as the linear light libpng would assume for 16 bits.
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(png);  // palettes, low depths and tRNS to 8-bit channels and alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // In Format_ARGB32's byte order; opaque where the file has no alpha. libpng adds
    // the filler where it is asked to, and does not move it when swapping alpha.
    if (argb32_bytes_little_endian) {
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    // The chunks after the picture data too: a fault there (a second IHDR) refuses
    // the file as it would before the data.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Decoded::picture;
}

}  // namespace

QImage read_bytes(const QByteArray& bytes, const QString& shown_name) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    PngHeader header;
    if (const std::string refusal = check_png(data, std::size_t(bytes.size()), &header);
        !refusal.empty())
        fail(shown_name, QString::fromStdString(refusal));

    QImage decoded(int(header.width), int(header.height), QImage::Format_ARGB32);
    if (decoded.isNull())
        fail(shown_name, QString("not enough memory for a picture of %1x%2 pixels")
                             .arg(header.width)
                             .arg(header.height));
    std::vector<png_bytep> rows(std::size_t(decoded.height()));
    for (int y = 0; y < decoded.height(); ++y) rows[std::size_t(y)] = decoded.scanLine(y);
    Decoding decoding{data, std::size_t(bytes.size())};
    switch (decode(decoding, rows.data())) {
        case Decoded::picture: break;
        case Decoded::refused:
            fail(shown_name, "damaged PNG image: " + QString::fromUtf8(decoding.reason));
        case Decoded::out_of_memory: fail(shown_name, "not enough memory to decode the picture");
    }
    // Premultiplied, in place: Qt scales and draws premultiplied pixels, and would
    // otherwise make a full-size premultiplied copy for each use of the picture.
    // In ARGB32's byte order, the one pixmaps keep, the window icon takes the picture
    // as it is instead of reordering every pixel's bytes.
    decoded.convertTo(QImage::Format_ARGB32_Premultiplied);
    return decoded;
}

QImage read_file(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.absoluteFilePath();
    if (info.isSymLink() && !info.exists())
        fail(name, "dangling symbolic link to " + info.symLinkTarget());
    if (!info.exists()) fail(name, "no such file");
    if (info.isDir()) fail(name, "is a directory, not a picture");
    if (!info.isFile()) fail(name, "not a regular file");

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) fail(name, "cannot open: " + file.errorString());
    const qint64 size = file.size();
    if (size == 0) fail(name, "file is empty");
    if (size > max_file_bytes) fail(name, QString::fromStdString(file_too_large(size)));
    // The bytes checked are the bytes decoded, even if the file changes meanwhile;
    // and never more than one byte over the limit, so that a file that grew is
    // refused by its size without being read whole.
    const QByteArray bytes = file.read(qMin(size, max_file_bytes) + 1);
    if (file.error() != QFileDevice::NoError) fail(name, "cannot read: " + file.errorString());
    file.close();
    return read_bytes(bytes, name);
}

}  // namespace picture
