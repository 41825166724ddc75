// Legal pictures written by libpng's encoder, and hand-built files that break one rule each.
#include "support/png_samples.h"

#include <png.h>

#include <cmath>
#include <csetjmp>

namespace testing_support {
namespace {

// --- Legal pictures, through libpng's full write API -------------------------

void append_to_array(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
void no_flush(png_structp) {}

struct Format {
    int colour_type;
    int bit_depth;
    bool transparent = false;  // a tRNS chunk: palette alphas, or black as the transparent colour
};

int channels(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGBA: return 4;
        default: return 1;  // grey, or a palette index
    }
}

// Channel `c` of pixel `i` at `depth` bits: spread over the whole range, with both
// ends, and different for each channel.
unsigned sample(int i, int c, int depth) {
    const unsigned range = 1u << depth;
    if (i < 2) return i == 0 ? 0 : range - 1;
    if (depth == 16) return unsigned(i * (c + 1) * 4099 + c * 12345 + 100) % range;
    return unsigned(i * (2 * c + 3) * 7 + c * 11) % range;
}

// The 8-bit value a sample shows as. 16-bit samples round, as libpng's scaling does.
int to_8_bits(unsigned value, int depth) {
    if (depth == 16) return int(std::lround(value / 257.0));
    return int(value * 255 / ((1u << depth) - 1));
}

png_color palette_colour(int k) {
    return {png_byte((k * 53 + 7) % 256), png_byte((k * 101 + 50) % 256),
            png_byte((255 - k * 29 % 256 + 256) % 256)};
}
// Transparency for the first half of the palette only: the rest stays opaque.
std::vector<png_byte> palette_alpha(int entries) {
    std::vector<png_byte> alpha;
    for (int k = 0; k < std::max(1, entries / 2); ++k) alpha.push_back(png_byte(k * 97 % 256));
    return alpha;
}

// What libpng's writer reads and writes, all made before its setjmp and owned by
// write_png's caller: libpng's longjmp skips destructors, and a local changed
// after setjmp is indeterminate after the jump.
struct Encoding {
    int width, height;
    Format format;
    bool interlaced;
    size_t idat_size;  // 0: libpng's own
    std::vector<png_color> colours{};
    std::vector<png_byte> alpha{};
    std::vector<png_bytep> rows{};
    QByteArray out{};
};

bool write_png(Encoding& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &picture.out, append_to_array, no_flush);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height),
                 picture.format.bit_depth, picture.format.colour_type,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.colours.empty())
        png_set_PLTE(png, info, picture.colours.data(), int(picture.colours.size()));
    if (!picture.alpha.empty()) {
        png_set_tRNS(png, info, picture.alpha.data(), int(picture.alpha.size()), nullptr);
    } else if (picture.format.transparent) {
        png_color_16 black{};
        png_set_tRNS(png, info, nullptr, 0, &black);
    }
    if (picture.idat_size) png_set_compression_buffer_size(png, picture.idat_size);
    png_write_info(png, info);
    png_write_image(png, picture.rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray encode(int width, int height, Format format, bool interlaced,
                  const std::vector<QByteArray>& rows, size_t idat_size = 0) {
    Encoding encoding{width, height, format, interlaced, idat_size};
    if (format.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int k = 0; k < (1 << format.bit_depth); ++k) encoding.colours.push_back(palette_colour(k));
        if (format.transparent) encoding.alpha = palette_alpha(int(encoding.colours.size()));
    }
    for (const QByteArray& row : rows)
        encoding.rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(row.data())));
    return write_png(encoding) ? encoding.out : QByteArray();
}

// A width x height picture in `format` and the pixels it must show.
LegalPicture make_picture(const QString& name, int width, int height, Format format, bool interlaced,
                          size_t idat_size = 0) {
    const int depth = format.bit_depth, count = channels(format.colour_type);
    const std::vector<png_byte> alpha =
        format.transparent ? palette_alpha(1 << depth) : std::vector<png_byte>{};
    const bool black_is_transparent = format.transparent && (format.colour_type == PNG_COLOR_TYPE_GRAY ||
                                                             format.colour_type == PNG_COLOR_TYPE_RGB);
    QImage expected(width, height, QImage::Format_RGBA8888);
    std::vector<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row((width * count * depth + 7) / 8, '\0');
        auto* packed = reinterpret_cast<unsigned char*>(row.data());
        uchar* shown = expected.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int i = x + y * width;
            int rgba[4] = {0, 0, 0, 255};
            bool black = true;
            for (int c = 0; c < count; ++c) {
                const unsigned value = sample(i, c, depth);
                black = black && value == 0;
                const int bit = (x * count + c) * depth;  // PNG packs samples from the high bit down
                if (depth == 16) {
                    packed[bit / 8] = uchar(value >> 8);
                    packed[bit / 8 + 1] = uchar(value);
                } else {
                    packed[bit / 8] |= uchar(value << (8 - depth - bit % 8));
                }
                const int shown_value = to_8_bits(value, depth);
                switch (format.colour_type) {
                    case PNG_COLOR_TYPE_GRAY: rgba[0] = rgba[1] = rgba[2] = shown_value; break;
                    case PNG_COLOR_TYPE_GRAY_ALPHA:
                        if (c == 0)
                            rgba[0] = rgba[1] = rgba[2] = shown_value;
                        else
                            rgba[3] = shown_value;
                        break;
                    case PNG_COLOR_TYPE_PALETTE: {
                        const png_color colour = palette_colour(int(value));
                        rgba[0] = colour.red, rgba[1] = colour.green, rgba[2] = colour.blue;
                        if (value < alpha.size()) rgba[3] = alpha[value];
                        break;
                    }
                    default: rgba[c] = shown_value;  // RGB and RGBA
                }
            }
            if (black_is_transparent && black) rgba[3] = 0;
            for (int c = 0; c < 4; ++c) shown[4 * x + c] = uchar(rgba[c]);
        }
        rows.push_back(row);
    }
    return {name, encode(width, height, format, interlaced, rows, idat_size), expected};
}

QString colour_type_name(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return "grey";
        case PNG_COLOR_TYPE_RGB: return "RGB";
        case PNG_COLOR_TYPE_PALETTE: return "palette";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey and alpha";
        default: return "RGBA";
    }
}

// --- Hand-built files ----------------------------------------------------------

QByteArray big_endian(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// Bit by bit, unlike the game's CRC (zlib's tables), so the two share no mistake.
quint32 png_crc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray header(quint32 width, quint32 height, int bit_depth = 8, int colour_type = 6,
                  int compression = 0, int filter = 0, int interlace = 0) {
    QByteArray fields = big_endian(width) + big_endian(height);
    for (int field : {bit_depth, colour_type, compression, filter, interlace}) fields += char(field);
    return png_chunk("IHDR", fields);
}

QByteArray zlib(const QByteArray& raw) {
    return qCompress(raw).mid(4);
}  // qCompress puts the length first

// The picture data of a 4 x 4 RGBA picture: `count` rows, each a filter byte and 16 bytes.
QByteArray rows(int count) { return zlib(QByteArray(count * 17, '\0')); }

const QByteArray end = png_chunk("IEND", {});
const QByteArray text = png_chunk("tEXt", QByteArray("Title\0Kaczka", 12));

// A 4 x 4 RGBA picture: signature (8 bytes), IHDR at byte 8 (25 bytes), IDAT at byte 33.
QByteArray good() { return png_signature() + header(4, 4) + png_chunk("IDAT", rows(4)) + end; }
const qsizetype idat_at = 33;

// A 1-bit grey picture of the given size, all black: small files of any size.
QByteArray blank(quint32 width, quint32 height) {
    const QByteArray raw(qsizetype(height) * ((width + 7) / 8 + 1), '\0');
    return png_signature() + header(width, height, 1, 0) + png_chunk("IDAT", zlib(raw)) + end;
}

// Inserts `chunk` at byte `at` of `file`.
QByteArray with_chunk_at(const QByteArray& file, qsizetype at, const QByteArray& chunk) {
    return file.left(at) + chunk + file.mid(at);
}
// Before IEND, the last 12 bytes of a file that has nothing after it.
QByteArray with_chunk_before_end(const QByteArray& file, const QByteArray& chunk) {
    return file.chopped(12) + chunk + file.right(12);
}

// The data of the one IDAT chunk at idat_at of a file written by encode().
QByteArray idat_data(const QByteArray& file) {
    const auto* length = reinterpret_cast<const uchar*>(file.constData() + idat_at);
    return file.mid(idat_at + 8, length[0] << 24 | length[1] << 16 | length[2] << 8 | length[3]);
}

// `file` (a 9 x 5 RGBA picture written by encode()) made an animated PNG of two
// frames, its own picture first, then one all white and opaque.
QByteArray animated(const QByteArray& file) {
    const auto frame_control = [](quint32 sequence) {
        return png_chunk("fcTL", big_endian(sequence) + big_endian(9) + big_endian(5) + big_endian(0) +
                                     big_endian(0) + QByteArray("\0\1\0\x0a\0\0", 6));
    };
    QByteArray white_rows;
    for (int y = 0; y < 5; ++y) white_rows += '\0' + QByteArray(9 * 4, '\xff');
    const QByteArray before_data = png_chunk("acTL", big_endian(2) + big_endian(0)) + frame_control(0);
    const QByteArray second_frame =
        frame_control(1) + png_chunk("fdAT", big_endian(2) + zlib(white_rows));
    return with_chunk_before_end(with_chunk_at(file, idat_at, before_data), second_frame);
}

}  // namespace

QByteArray png_signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

QByteArray png_chunk(const QByteArray& type, const QByteArray& data) {
    return big_endian(quint32(data.size())) + type + data + big_endian(png_crc(type + data));
}

QByteArray with_gamma(const QByteArray& file, double gamma) {
    return with_chunk_at(file, 33, png_chunk("gAMA", big_endian(quint32(std::lround(gamma * 100000)))));
}

std::vector<LegalPicture> every_colour_type_and_depth() {
    const std::vector<Format> formats = {
        {PNG_COLOR_TYPE_GRAY, 1},          {PNG_COLOR_TYPE_GRAY, 2},
        {PNG_COLOR_TYPE_GRAY, 4},          {PNG_COLOR_TYPE_GRAY, 8},
        {PNG_COLOR_TYPE_GRAY, 16},         {PNG_COLOR_TYPE_RGB, 8},
        {PNG_COLOR_TYPE_RGB, 16},          {PNG_COLOR_TYPE_PALETTE, 1},
        {PNG_COLOR_TYPE_PALETTE, 2},       {PNG_COLOR_TYPE_PALETTE, 4},
        {PNG_COLOR_TYPE_PALETTE, 8},       {PNG_COLOR_TYPE_PALETTE, 1, true},
        {PNG_COLOR_TYPE_PALETTE, 2, true}, {PNG_COLOR_TYPE_PALETTE, 4, true},
        {PNG_COLOR_TYPE_PALETTE, 8, true}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16},   {PNG_COLOR_TYPE_RGBA, 8},
        {PNG_COLOR_TYPE_RGBA, 16},         {PNG_COLOR_TYPE_GRAY, 4, true},
        {PNG_COLOR_TYPE_GRAY, 16, true},   {PNG_COLOR_TYPE_RGB, 8, true},
        {PNG_COLOR_TYPE_RGB, 16, true},
    };
    std::vector<LegalPicture> pictures;
    for (const Format& format : formats) {
        for (bool interlaced : {false, true}) {
            // 9 x 5: every Adam7 pass has pixels, and rows of low depths end inside a byte.
            const QString name = QString("%1 %2-bit%3%4")
                                     .arg(colour_type_name(format.colour_type))
                                     .arg(format.bit_depth)
                                     .arg(format.transparent ? " with tRNS" : "")
                                     .arg(interlaced ? ", interlaced" : "");
            pictures.push_back(make_picture(name, 9, 5, format, interlaced));
        }
    }
    return pictures;
}

std::vector<LegalPicture> unusual_legal_files() {
    const Format rgba{PNG_COLOR_TYPE_RGBA, 8};
    std::vector<LegalPicture> files = {
        make_picture("1 x 1", 1, 1, rgba, false),
        make_picture("1 x 1, interlaced", 1, 1, rgba, true),
        make_picture("1 x 40, interlaced", 1, 40, rgba, true),
        make_picture("40 x 1, interlaced", 40, 1, rgba, true),
        make_picture("IDAT chunks of 16 bytes each", 9, 5, rgba, false, 16),
    };
    const LegalPicture base = make_picture("base", 9, 5, rgba, false);
    const auto variant = [&](const QString& name, const QByteArray& file) {
        files.push_back({name, file, base.expected});
    };
    variant("unknown ancillary chunks before and after the picture data",
            with_chunk_before_end(with_chunk_at(base.file, idat_at, png_chunk("prVt", "kaczka")),
                                  png_chunk("zzZz", {})));
    variant("text chunks before and after the picture data",
            with_chunk_before_end(with_chunk_at(base.file, idat_at, text), text));
    variant("zero-length IDAT chunks before and after the picture data",
            with_chunk_before_end(with_chunk_at(base.file, idat_at, png_chunk("IDAT", {})),
                                  png_chunk("IDAT", {})));
    // A reader that does not animate shows the picture in IDAT, the first frame.
    variant("an animated PNG: its first frame", animated(base.file));
    variant("bytes after IEND", base.file + "kwa kwa");
    variant("a second IEND after IEND", base.file + end);

    // gAMA 1.0 says the samples are linear light: shown in sRGB, by libpng's power
    // law, 255 * (v / 255)^(1 / 2.2) rounded.
    const uchar linear[] = {0, 1, 64, 128, 200, 255};
    const int count = int(std::size(linear));
    QImage in_srgb(count, 1, QImage::Format_RGBA8888);
    for (int x = 0; x < count; ++x) {
        const int shown = int(std::floor(255 * std::pow(linear[x] / 255.0, 1 / 2.2) + 0.5));
        in_srgb.setPixel(x, 0, qRgba(shown, shown, shown, 255));
    }
    const QByteArray linear_row(reinterpret_cast<const char*>(linear), count);
    files.push_back({"grey in linear light (gAMA 1.0)",
                     with_gamma(encode(count, 1, {PNG_COLOR_TYPE_GRAY, 8}, false, {linear_row}), 1.0),
                     in_srgb});

    // On each limit: taken whole.
    QImage black_line(1000000, 1, QImage::Format_RGBA8888);
    black_line.fill(Qt::black);
    files.push_back({"1000000 pixels wide, the widest taken", blank(1000000, 1), black_line});
    QImage black_square(4096, 4096, QImage::Format_RGBA8888);
    black_square.fill(Qt::black);
    files.push_back({"4096 x 4096, the most pixels taken", blank(4096, 4096), black_square});
    return files;
}

std::vector<LegalPicture> files_libpng_only_warns_about() {
    const LegalPicture base = make_picture("base", 9, 5, {PNG_COLOR_TYPE_RGBA, 8}, false);
    const QByteArray data = idat_data(base.file);
    const QByteArray left_over = base.file.left(idat_at) + png_chunk("IDAT", data + "kwak") +
                                 base.file.mid(idat_at + 12 + data.size());
    return {
        {"tRNS in an RGBA picture",
         with_chunk_at(base.file, idat_at, png_chunk("tRNS", QByteArray(6, '\0'))), base.expected},
        {"zTXt with damaged compressed text",
         with_chunk_at(base.file, idat_at,
                       png_chunk("zTXt", QByteArray("Title\0\0\x78\x9c\xff\xff", 11))),
         base.expected},
        {"compressed data left over after the picture's", left_over, base.expected},
    };
}

std::vector<BrokenPicture> broken_pictures() {
    const QByteArray png = good();
    const QByteArray signature = png_signature();
    const QByteArray idat = png_chunk("IDAT", rows(4));
    const QString damaged = "damaged PNG image: ";
    std::vector<BrokenPicture> files;
    const auto row = [&files](const QString& name, const QByteArray& file, const QString& reason) {
        files.push_back({name, file, reason});
    };

    // The signature.
    row("cut inside the signature", png.left(5),
        "truncated PNG image: the file ends after 5 bytes, inside the PNG signature");
    row("signature altered by a text-mode copy", QByteArray("\x89PNG\n\x1a\n", 7) + png.mid(8),
        damaged + "its signature is altered, as by a copy in text mode");
    row("three bytes, not a PNG", "GIF", "not a PNG image");
    row("not a PNG at all", QByteArray("GIF89a\x04\0\x04\0", 10) + png.mid(8), "not a PNG image");

    // Chunks cut short or damaged.
    row("cut cleanly before IEND", png.chopped(12),
        QString("truncated PNG image: the file ends after %1 bytes, without an IEND chunk")
            .arg(png.size() - 12));
    row("cut inside a chunk's header", png.chopped(7),
        QString("truncated PNG image: the file ends after %1 bytes, inside the header of the chunk "
                "at byte %2")
            .arg(png.size() - 7)
            .arg(png.size() - 12));
    row("cut inside a chunk's data", png.left(45),
        "truncated PNG image: the file ends after 45 bytes, inside the IDAT chunk at byte 33");
    // The last byte of IDAT's CRC missing; then IEND's data and CRC (it has no data).
    row("cut inside a chunk's CRC", png.chopped(13),
        QString("truncated PNG image: the file ends after %1 bytes, inside the IDAT chunk at byte 33")
            .arg(png.size() - 13));
    row("cut right after a chunk's header", png.chopped(4),
        QString("truncated PNG image: the file ends after %1 bytes, inside the IEND chunk at byte %2")
            .arg(png.size() - 4)
            .arg(png.size() - 12));
    // The ends of the two letter ranges, one in each place of the type.
    for (const char* type : {"@bcd", "a[cd", "ab`d", "abc{"})
        row(QString("chunk type %1 with a character that is not a letter").arg(type),
            with_chunk_at(png, idat_at, png_chunk(type, {})), damaged + "invalid chunk type at byte 33");
    row("chunk length of 2^31",
        with_chunk_at(png, idat_at, big_endian(0x80000000u) + "tEXt" + QByteArray(16, 'x')),
        damaged + "the tEXt chunk at byte 33 announces an impossible length");
    row("chunk length of 2^31 - 1, beyond the file's end",
        with_chunk_at(png, idat_at, big_endian(0x7FFFFFFFu) + "tEXt" + QByteArray(16, 'x')),
        QString("truncated PNG image: the file ends after %1 bytes, inside the tEXt chunk at byte 33")
            .arg(png.size() + 24));
    QByteArray bad_idat_crc = png;
    bad_idat_crc[idat_at + 8 + 3] = char(bad_idat_crc[idat_at + 8 + 3] ^ 0x10);  // a byte of IDAT's data
    row("CRC mismatch in a critical chunk", bad_idat_crc,
        damaged + "CRC mismatch in the IDAT chunk at byte 33");
    // libpng only warns about this one and goes on; PNG says the file is damaged.
    QByteArray bad_text_crc = with_chunk_at(png, idat_at, text);
    bad_text_crc[idat_at + text.size() - 1] = char(bad_text_crc[idat_at + text.size() - 1] ^ 0x01);
    row("CRC mismatch in an ancillary chunk, which libpng lets pass", bad_text_crc,
        damaged + "CRC mismatch in the tEXt chunk at byte 33");

    // The header.
    row("a chunk before IHDR", signature + text + header(4, 4) + idat + end,
        damaged + "it does not start with an IHDR chunk");
    row("IHDR of 14 bytes", signature + png_chunk("IHDR", png.mid(16, 13) + '\0') + idat + end,
        damaged + "the IHDR chunk at byte 8 has 14 bytes, not 13");
    row("IHDR of 12 bytes", signature + png_chunk("IHDR", png.mid(16, 12)) + idat + end,
        damaged + "the IHDR chunk at byte 8 has 12 bytes, not 13");
    row("width 0", signature + header(0, 4) + idat + end,
        damaged + "the header announces an impossible size of 0x4 pixels");
    row("height 0", signature + header(4, 0) + idat + end,
        damaged + "the header announces an impossible size of 4x0 pixels");
    row("width 2^31", signature + header(0x80000000u, 1) + idat + end,
        damaged + "the header announces an impossible size of 2147483648x1 pixels");
    row("height 2^31", signature + header(1, 0x80000000u) + idat + end,
        damaged + "the header announces an impossible size of 1x2147483648 pixels");
    // Together with the legal pictures' table, these pin down every pair PNG allows.
    const std::pair<int, int> forbidden[] = {{0, 3}, {0, 32}, {1, 8}, {2, 1}, {2, 4}, {3, 16},
                                             {4, 4}, {5, 8},  {6, 1}, {6, 2}, {7, 8}};
    for (const auto& [colour_type, bit_depth] : forbidden)
        row(QString("colour type %1 at %2 bits").arg(colour_type).arg(bit_depth),
            signature + header(4, 4, bit_depth, colour_type) + idat + end,
            damaged + QString("the header announces bit depth %1 with colour type %2, which PNG "
                              "does not allow")
                          .arg(bit_depth)
                          .arg(colour_type));
    row("compression method 1", signature + header(4, 4, 8, 6, 1) + idat + end,
        damaged + "unknown compression method 1");
    row("filter method 1", signature + header(4, 4, 8, 6, 0, 1) + idat + end,
        damaged + "unknown filter method 1");
    row("interlace method 2", signature + header(4, 4, 8, 6, 0, 0, 2) + idat + end,
        damaged + "unknown interlace method 2");

    // The order of the chunks.
    const QByteArray first_half = png_chunk("IDAT", rows(4).left(10)),
                     second_half = png_chunk("IDAT", rows(4).mid(10));
    row("IDAT chunks split by another chunk",
        signature + header(4, 4) + first_half + text + second_half + end,
        damaged + QString("the IDAT chunk at byte %1 is cut off from the IDAT chunks before it")
                      .arg(idat_at + first_half.size() + text.size()));
    // libpng takes this one, as the picture data before the split is whole.
    row("a zero-length IDAT after another chunk, which libpng lets pass",
        with_chunk_before_end(with_chunk_before_end(png, text), png_chunk("IDAT", {})),
        damaged + QString("the IDAT chunk at byte %1 is cut off from the IDAT chunks before it")
                      .arg(png.size() - 12 + text.size()));
    row("no IDAT chunk", signature + header(4, 4) + end, damaged + "no picture data (no IDAT chunk)");
    row("unknown critical chunk before the picture data",
        with_chunk_at(png, idat_at, png_chunk("KWAK", {})),
        damaged + "unknown critical chunk KWAK at byte 33");
    row("unknown critical chunk after the picture data, which libpng lets pass",
        with_chunk_before_end(png, png_chunk("KWAK", {})),
        damaged + QString("unknown critical chunk KWAK at byte %1").arg(png.size() - 12));

    // The limits, before decoding: never called damaged.
    row("wider than 1000000 pixels", blank(1000001, 1),
        "picture too large: 1000001x1 pixels, at most 1000000 pixels on a side");
    row("higher than 1000000 pixels", blank(1, 1000001),
        "picture too large: 1x1000001 pixels, at most 1000000 pixels on a side");
    row("2147483647 pixels wide", signature + header(0x7FFFFFFFu, 1) + idat + end,
        "picture too large: 2147483647x1 pixels, at most 1000000 pixels on a side");
    row("2147483647 pixels high", signature + header(1, 0x7FFFFFFFu) + idat + end,
        "picture too large: 1x2147483647 pixels, at most 1000000 pixels on a side");
    row("one pixel row over the pixel limit", blank(4096, 4097),
        "picture too large: 4096x4097 pixels, at most 16777216 pixels");

    // Faults that only libpng sees, in its own words.
    row("compressed data corrupt",
        signature + header(4, 4) + png_chunk("IDAT", QByteArray("\x78\x9c\xff\xff\xff\xff", 6)) + end,
        damaged + "IDAT: invalid block type");
    row("too little picture data", signature + header(4, 4) + png_chunk("IDAT", rows(2)) + end,
        damaged + "Not enough image data");
    QByteArray bad_filter(4 * 17, '\0');
    bad_filter[0] = 5;
    row("unknown filter type in a row",
        signature + header(4, 4) + png_chunk("IDAT", zlib(bad_filter)) + end,
        damaged + "bad adaptive filter value");
    const QByteArray palette_header = header(4, 4, 8, 3);
    const QByteArray palette = png_chunk("PLTE", QByteArray(12, '\x7f'));
    const QByteArray index_rows = png_chunk("IDAT", zlib(QByteArray(4 * 5, '\0')));
    row("palette picture without PLTE", signature + palette_header + index_rows + end,
        damaged + "IDAT: Missing PLTE before IDAT");
    row("PLTE of 4 bytes", signature + palette_header + png_chunk("PLTE", "abcd") + index_rows + end,
        damaged + "PLTE: invalid");
    row("two PLTE chunks", signature + palette_header + palette + palette + index_rows + end,
        damaged + "PLTE: duplicate");
    row("two IHDR chunks", signature + header(4, 4) + header(4, 4) + idat + end,
        damaged + "IHDR: out of place");
    // After the picture data too, where a reader that stops at the last row never looks.
    row("a second IHDR after the picture data", with_chunk_before_end(png, header(4, 4)),
        damaged + "IHDR: out of place");
    row("a second IHDR after the picture data, interlaced 16-bit",
        with_chunk_before_end(make_picture("", 9, 5, {PNG_COLOR_TYPE_RGBA, 16}, true).file,
                              header(9, 5, 16, 6, 0, 0, 1)),
        damaged + "IHDR: out of place");
    return files;
}

}  // namespace testing_support
