// Checked reading of PNG pictures: the file, the PNG chunk structure, the limits, then decoding.
#include "picture/picture.h"

#include <QFile>
#include <QFileInfo>

#include "picture/png_decoder.h"

namespace picture {
namespace {

[[noreturn]] void fail(const QString& shown_name, const QString& reason) {
    throw Error((shown_name + ": " + reason).toStdString());
}

}  // namespace

QImage read_bytes(const QByteArray& bytes, const QString& shown_name) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    PngWalk walk;
    if (const std::string refusal = judge_chunks(data, std::size_t(bytes.size()), walk);
        !refusal.empty())
        fail(shown_name, QString::fromStdString(refusal));

    QImage decoded(int(walk.header.width), int(walk.header.height), QImage::Format_RGBA8888);
    if (decoded.isNull())
        fail(shown_name, QString("not enough memory for a picture of %1x%2 pixels")
                             .arg(walk.header.width)
                             .arg(walk.header.height));
    if (const std::string refusal = decode_judged(data, walk, decoded); !refusal.empty())
        fail(shown_name, QString::fromStdString(refusal));
    // Premultiplied, in place: Qt scales and draws premultiplied pixels, and would
    // otherwise make a full-size premultiplied copy for each use of the picture.
    // In ARGB32's byte order, the one pixmaps keep, the window icon takes the picture
    // as it is instead of reordering every pixel's bytes. libpng leaves the bytes in
    // the file's order, and Qt reorders and premultiplies them in one pass, a fifth
    // of the duck's decoding less than libpng's reordering followed by Qt's pass.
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
