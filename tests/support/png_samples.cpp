// Legal pictures written by libpng's encoder, and hand-built files that break one rule each.
#include "support/png_samples.h"

#include "support/broken_pngs.h"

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

const QByteArray end = png_chunk("IEND", {});
const QByteArray text = png_chunk("tEXt", QByteArray("Title\0Kaczka", 12));

// Where the IDAT chunk of a file written by encode() starts: after the signature
// (8 bytes) and IHDR (25 bytes).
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
    std::vector<BrokenPicture> files;
    for (const PngCase& broken : broken_pngs())
        files.push_back({QString::fromStdString(broken.name), QByteArray::fromStdString(broken.file),
                         QString::fromStdString(broken.reason)});
    return files;
}

}  // namespace testing_support
