// Checked reading of PNG pictures: the file, the PNG chunk structure, then decoding.
#include "ui/picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <array>
#include <cstdint>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define PONDLET_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define PONDLET_SANITIZED 1
#endif
#endif

namespace ui {
namespace {

[[noreturn]] void fail(const QFileInfo& info, const QString& reason) {
    throw PictureError((info.absoluteFilePath() + ": " + reason).toStdString());
}

// CRC-32 as PNG uses it (ISO 3309, reflected, polynomial 0xEDB88320).
std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t big_endian_32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool is_chunk_type(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) {
        const bool letter = (p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z');
        if (!letter) return false;
    }
    return true;
}

bool allowed_depth(int colour_type, int bit_depth) {
    switch (colour_type) {
        case 0: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
        case 3: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
        case 2:
        case 4:
        case 6: return bit_depth == 8 || bit_depth == 16;
        default: return false;
    }
}

QString damaged(const QString& what) { return "damaged PNG image: " + what; }
QString truncated(const QString& what) { return "truncated PNG image: " + what; }

// The reason `bytes` are not a PNG that libpng can decode without complaint about
// its structure, or an empty string when they are one. Walks every chunk: length,
// type and CRC, then the order and the header's fields, so that cut-off and damaged
// files are named as such before any decoding. Bytes after IEND are ignored, as
// decoders do.
QString png_structure_problem(const QByteArray& file_bytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file_bytes.constData());
    const qsizetype size = file_bytes.size();

    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!file_bytes.startsWith(signature)) {
        if (signature.startsWith(file_bytes))
            return truncated(QString("the file ends after %1 bytes, inside the PNG signature").arg(size));
        if (file_bytes.startsWith("\x89PNG"))
            return damaged("its signature is altered, as by a copy in text mode");
        return "not a PNG image";
    }

    bool seen_header = false, seen_palette = false, seen_data = false, data_ended = false;
    int colour_type = 0;
    qsizetype pos = signature.size();
    for (;;) {
        if (pos == size)
            return truncated(QString("the file ends after %1 bytes, without an IEND chunk").arg(size));
        if (size - pos < 8)
            return truncated(QString("the file ends after %1 bytes, inside the header of the chunk at byte %2")
                                 .arg(size)
                                 .arg(pos));
        const std::uint32_t length = big_endian_32(bytes + pos);
        const unsigned char* type_bytes = bytes + pos + 4;
        if (!is_chunk_type(type_bytes)) return damaged(QString("invalid chunk type at byte %1").arg(pos));
        const QByteArray type(reinterpret_cast<const char*>(type_bytes), 4);
        const QString chunk = QString("the %1 chunk at byte %2").arg(QString::fromLatin1(type)).arg(pos);
        if (length > 0x7FFFFFFFu) return damaged(QString("%1 announces an impossible length").arg(chunk));
        if (size - pos - 12 < qsizetype(length))
            return truncated(QString("the file ends after %1 bytes, inside %2").arg(size).arg(chunk));
        const unsigned char* data = type_bytes + 4;
        if (crc32(type_bytes, 4 + length) != big_endian_32(data + length))
            return damaged(QString("CRC mismatch in %1").arg(chunk));

        if (!seen_header) {
            if (type != "IHDR") return damaged("it does not start with an IHDR chunk");
            if (length != 13) return damaged(QString("%1 has %2 bytes, not 13").arg(chunk).arg(length));
            const std::uint32_t width = big_endian_32(data), height = big_endian_32(data + 4);
            const int bit_depth = data[8];
            colour_type = data[9];
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
                return damaged(QString("the header announces an impossible size of %1x%2 pixels").arg(width).arg(height));
            if (!allowed_depth(colour_type, bit_depth))
                return damaged(QString("the header announces bit depth %1 with colour type %2, which PNG does not allow")
                                   .arg(bit_depth)
                                   .arg(colour_type));
            if (data[10] != 0) return damaged(QString("unknown compression method %1").arg(data[10]));
            if (data[11] != 0) return damaged(QString("unknown filter method %1").arg(data[11]));
            if (data[12] > 1) return damaged(QString("unknown interlace method %1").arg(data[12]));
            if (qint64(width) * qint64(height) > max_picture_pixels)
                return QString("picture too large: %1x%2 pixels, at most %3 pixels")
                    .arg(width)
                    .arg(height)
                    .arg(max_picture_pixels);
            seen_header = true;
        } else if (type == "IHDR") {
            return damaged(QString("a second IHDR chunk at byte %1").arg(pos));
        } else if (type == "PLTE") {
            if (seen_palette) return damaged(QString("a second PLTE chunk at byte %1").arg(pos));
            if (seen_data) return damaged(QString("%1 comes after the picture data").arg(chunk));
            if (length == 0 || length % 3 != 0 || length > 3 * 256)
                return damaged(QString("%1 has %2 bytes, not a whole palette").arg(chunk).arg(length));
            seen_palette = true;
        } else if (type == "IDAT") {
            if (data_ended) return damaged(QString("%1 is cut off from the IDAT chunks before it").arg(chunk));
            if (colour_type == 3 && !seen_palette)
                return damaged("a palette image without a PLTE chunk before its picture data");
            seen_data = true;
        } else if (type == "IEND") {
            if (!seen_data) return damaged("no picture data (no IDAT chunk)");
            return {};
        } else {
            data_ended = seen_data;
            // Decoders must refuse critical chunks they do not know: upper case first letter.
            if ((type_bytes[0] & 0x20) == 0)
                return damaged(QString("unknown critical chunk %1 at byte %2").arg(QString::fromLatin1(type)).arg(pos));
        }
        pos += 12 + qsizetype(length);
    }
}

// Keeps stderr in memory while it lives. libpng prints "libpng error: ..." straight
// to stderr while Qt decodes (Qt leaves libpng's default error handler in place),
// and Qt then only says "Unable to read image data". Capturing stderr keeps the
// user's stderr to one line and lets that line carry libpng's own reason.
// Sanitizer reports still go to the real stderr, as they must never be lost.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        memory_ = ::memfd_create("pondlet-stderr", MFD_CLOEXEC);
        if (memory_ < 0) return;  // no capture: decoding still works, only louder
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) {
            close_all();
            return;
        }
#ifdef PONDLET_SANITIZED
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_)));
#endif
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { finish(); }

    // Restores stderr and returns what was written to it meanwhile.
    QByteArray finish() {
        QByteArray captured;
        if (saved_ < 0) return captured;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
#ifdef PONDLET_SANITIZED
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
#endif
        char buffer[4096];
        ssize_t n;
        ::lseek(memory_, 0, SEEK_SET);
        while ((n = ::read(memory_, buffer, sizeof buffer)) > 0) captured.append(buffer, n);
        close_all();
        return captured;
    }

private:
    void close_all() {
        if (saved_ >= 0) ::close(saved_);
        if (memory_ >= 0) ::close(memory_);
        saved_ = memory_ = -1;
    }

    int memory_ = -1;
    int saved_ = -1;
};

// libpng's last "libpng error: " line, without that prefix, or an empty string.
QString libpng_error(const QByteArray& captured) {
    static const QByteArray prefix("libpng error: ");
    QString reason;
    for (const QByteArray& line : captured.split('\n'))
        if (line.startsWith(prefix)) reason = QString::fromLocal8Bit(line.mid(prefix.size())).trimmed();
    return reason;
}

}  // namespace

QImage read_picture(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists()) fail(info, "dangling symbolic link to " + info.symLinkTarget());
    if (!info.exists()) fail(info, "no such file");
    if (info.isDir()) fail(info, "is a directory, not a picture");
    if (!info.isFile()) fail(info, "not a regular file");

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) fail(info, "cannot open: " + file.errorString());
    if (file.size() == 0) fail(info, "file is empty");
    if (file.size() > max_picture_file_bytes)
        fail(info, QString("file too large for a picture: %1 bytes, at most %2").arg(file.size()).arg(max_picture_file_bytes));
    // The bytes checked are the bytes decoded, even if the file changes meanwhile.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) fail(info, "cannot read: " + file.errorString());
    file.close();

    if (const QString problem = png_structure_problem(bytes); !problem.isEmpty()) fail(info, problem);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    StderrCapture capture;
    QImage image = reader.read();
    const QByteArray captured = capture.finish();
    if (image.isNull()) {
        const QString reason = libpng_error(captured);
        fail(info, damaged(reason.isEmpty() ? reader.errorString() : reason));
    }
    // Harmless warnings of a picture that did decode still reach the user.
    if (!captured.isEmpty()) std::fwrite(captured.constData(), 1, captured.size(), stderr);
    return image;
}

}  // namespace ui
