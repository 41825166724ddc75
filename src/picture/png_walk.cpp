// Walking a PNG file's chunks: cheap while it passes, precise when it refuses.
#include "picture/png_walk.h"

#include <zlib.h>

#include <cstring>

namespace picture {
namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

constexpr std::uint32_t chunk_name(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}
constexpr std::uint32_t IHDR = chunk_name("IHDR"), IDAT = chunk_name("IDAT"), IEND = chunk_name("IEND"),
                        PLTE = chunk_name("PLTE");

std::uint32_t big_endian_32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool allowed_depth(int colour_type, int bit_depth) {
    switch (colour_type) {
        case 0:
            return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 ||
                   bit_depth == 16;
        case 3: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
        case 2:
        case 4:
        case 6: return bit_depth == 8 || bit_depth == 16;
        default: return false;
    }
}

// Reads the header's fields into `walk` and names the first one PNG does not allow.
PngRule check_header(const unsigned char* data, PngWalk& walk) {
    PngHeader& h = walk.header;
    h.width = big_endian_32(data);
    h.height = big_endian_32(data + 4);
    h.bit_depth = data[8];
    h.colour_type = data[9];
    h.compression = data[10];
    h.filter = data[11];
    h.interlace = data[12];
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        return PngRule::impossible_size;
    if (!allowed_depth(h.colour_type, h.bit_depth)) return PngRule::forbidden_bit_depth;
    if (h.compression != 0) return PngRule::unknown_compression_method;
    if (h.filter != 0) return PngRule::unknown_filter_method;
    if (h.interlace > 1) return PngRule::unknown_interlace_method;
    return PngRule::none;
}

}  // namespace

PngWalk walk_png(const unsigned char* bytes, std::size_t size) {
    PngWalk walk;
    walk.file_size = size;
    const auto refuse = [&walk](PngRule rule, std::size_t at) {
        walk.rule = rule;
        walk.at = at;
        return walk;
    };

    if (size < sizeof signature || std::memcmp(bytes, signature, sizeof signature) != 0) {
        if (std::memcmp(bytes, signature, size < sizeof signature ? size : sizeof signature) == 0)
            return refuse(PngRule::cut_in_signature, 0);
        if (size >= 4 && std::memcmp(bytes, signature, 4) == 0)
            return refuse(PngRule::text_mode_signature, 0);
        return refuse(PngRule::not_png, 0);
    }

    bool seen_header = false, seen_data = false, data_ended = false;
    std::size_t pos = sizeof signature;
    for (;;) {
        if (pos == size) return refuse(PngRule::no_iend, pos);
        if (size - pos < 8) return refuse(PngRule::cut_in_chunk_header, pos);
        const std::uint32_t length = big_endian_32(bytes + pos);
        const unsigned char* type = bytes + pos + 4;
        if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3]))
            return refuse(PngRule::invalid_chunk_type, pos);
        std::memcpy(walk.type, type, 4);
        walk.chunk_length = length;
        if (length > 0x7FFFFFFFu) return refuse(PngRule::impossible_chunk_length, pos);
        if (size - pos - 8 < std::size_t(length) + 4) return refuse(PngRule::cut_in_chunk, pos);
        const unsigned char* data = type + 4;
        if (crc32(crc32(0, nullptr, 0), type, 4 + length) != big_endian_32(data + length))
            return refuse(PngRule::crc_mismatch, pos);

        const std::uint32_t name = big_endian_32(type);
        if (!seen_header) {
            if (name != IHDR) return refuse(PngRule::ihdr_not_first, pos);
            if (length != 13) return refuse(PngRule::ihdr_length, pos);
            if (const PngRule rule = check_header(data, walk); rule != PngRule::none)
                return refuse(rule, pos);
            seen_header = true;
        } else if (name == IDAT) {
            if (data_ended) return refuse(PngRule::split_picture_data, pos);
            seen_data = true;
        } else if (name == IEND) {
            if (!seen_data) return refuse(PngRule::no_picture_data, pos);
            return walk;
        } else {
            data_ended = seen_data;
            // A decoder must refuse a critical chunk (upper-case first letter) it does not know.
            if ((type[0] & 0x20) == 0 && name != IHDR && name != PLTE)
                return refuse(PngRule::unknown_critical_chunk, pos);
        }
        pos += 12 + std::size_t(length);
    }
}

QString describe(const PngWalk& walk) {
    const auto damaged = [](const QString& what) { return "damaged PNG image: " + what; };
    const auto truncated = [&walk](const QString& where) {
        return QString("truncated PNG image: the file ends after %1 bytes, %2")
            .arg(walk.file_size)
            .arg(where);
    };
    const QString type = QString::fromLatin1(walk.type, 4);
    const QString chunk = QString("the %1 chunk at byte %2").arg(type).arg(walk.at);
    const PngHeader& h = walk.header;
    switch (walk.rule) {
        case PngRule::none: break;
        case PngRule::cut_in_signature: return truncated("inside the PNG signature");
        case PngRule::text_mode_signature:
            return damaged("its signature is altered, as by a copy in text mode");
        case PngRule::not_png: return "not a PNG image";
        case PngRule::no_iend: return truncated("without an IEND chunk");
        case PngRule::cut_in_chunk_header:
            return truncated(QString("inside the header of the chunk at byte %1").arg(walk.at));
        case PngRule::invalid_chunk_type:
            return damaged(QString("invalid chunk type at byte %1").arg(walk.at));
        case PngRule::impossible_chunk_length: return damaged(chunk + " announces an impossible length");
        case PngRule::cut_in_chunk: return truncated("inside " + chunk);
        case PngRule::crc_mismatch: return damaged("CRC mismatch in " + chunk);
        case PngRule::ihdr_not_first: return damaged("it does not start with an IHDR chunk");
        case PngRule::ihdr_length:
            return damaged(QString("%1 has %2 bytes, not 13").arg(chunk).arg(walk.chunk_length));
        case PngRule::impossible_size:
            return damaged(QString("the header announces an impossible size of %1x%2 pixels")
                               .arg(h.width)
                               .arg(h.height));
        case PngRule::forbidden_bit_depth:
            return damaged(QString("the header announces bit depth %1 with colour type %2, which "
                                   "PNG does not allow")
                               .arg(h.bit_depth)
                               .arg(h.colour_type));
        case PngRule::unknown_compression_method:
            return damaged(QString("unknown compression method %1").arg(h.compression));
        case PngRule::unknown_filter_method:
            return damaged(QString("unknown filter method %1").arg(h.filter));
        case PngRule::unknown_interlace_method:
            return damaged(QString("unknown interlace method %1").arg(h.interlace));
        case PngRule::split_picture_data:
            return damaged(chunk + " is cut off from the IDAT chunks before it");
        case PngRule::no_picture_data: return damaged("no picture data (no IDAT chunk)");
        case PngRule::unknown_critical_chunk:
            return damaged(QString("unknown critical chunk %1 at byte %2").arg(type).arg(walk.at));
    }
    return {};
}

}  // namespace picture
