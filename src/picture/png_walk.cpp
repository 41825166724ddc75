// Walking a PNG file's chunks: cheap while it passes, precise when it refuses.
#include "picture/png_walk.h"

#include <cstring>

#include "picture/png_bytes.h"

#ifdef PONDLET_CRC_FROM_ZLIB
#include <zlib.h>
#endif

namespace picture {
namespace {

// Steps through a PNG held in memory, chunk by chunk, without decompressing any of it, and stops
// at the first rule broken. Each pass of the loop in walk_png() first settles that the chunk lies
// inside the buffer, then its length limit and CRC, and only then its place and content, so later
// steps can read without bounds checks of their own. The header's fields are checked once and then
// steer the limits and palette rules for the chunks after it. The outcome is a plain record, which
// describe() turns into words on its own.
constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Packs the letters in the order big_endian_32() reads them, so a chunk type compares as one
// integer: "IHDR" becomes 0x49484452. The array size of 5 counts the terminating zero.
constexpr std::uint32_t chunk_name(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}
constexpr std::uint32_t IHDR = chunk_name("IHDR"), IDAT = chunk_name("IDAT"), IEND = chunk_name("IEND"),
                        PLTE = chunk_name("PLTE");

// libpng refuses any chunk longer than this before reading it, picture data aside.
constexpr std::uint32_t longest_chunk = 8000000;

// The longest IDAT chunk libpng takes for this header: the picture data, stored
// without compression, and room for zlib's framing.
std::uint32_t longest_picture_data_chunk(const PngHeader& h) {
    const std::uint64_t row = std::uint64_t(h.width) * std::uint64_t(samples_per_pixel(h.colour_type)) *
                                  (h.bit_depth > 8 ? 2 : 1) +
                              1 + (h.interlace ? 6 : 0);
    std::uint64_t limit = 0x7FFFFFFF;
    if (h.height <= 0xFFFFFFFFu / row) {
        limit = h.height * row;
        limit += 6 + 5 * (limit / (row > 32566 ? 32566 : row) + 1);
        if (limit > 0x7FFFFFFF) limit = 0x7FFFFFFF;
    }
    return limit > longest_chunk ? std::uint32_t(limit) : longest_chunk;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Judges the colour type as well: one that PNG does not define ends in the default case, whatever
// its depth.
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
    // Reads 13 bytes, so the caller checks the chunk's length first. Every field is stored before
    // the first is judged, because describe() quotes the refused values.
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

    bool seen_header = false, seen_palette = false, seen_data = false, data_ended = false;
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
        const std::uint32_t name = big_endian_32(type);
        if (seen_header) {
            walk.length_limit = name == IDAT ? longest_picture_data_chunk(walk.header) : longest_chunk;
            if (length > walk.length_limit) return refuse(PngRule::chunk_too_long, pos);
        }
        const unsigned char* data = type + 4;
        if (png_crc(0, type, 4 + length) != big_endian_32(data + length))
            return refuse(PngRule::crc_mismatch, pos);

        const int colour_type = walk.header.colour_type;
        if (!seen_header) {
            if (name != IHDR) return refuse(PngRule::ihdr_not_first, pos);
            if (length != 13) return refuse(PngRule::ihdr_length, pos);
            if (const PngRule rule = check_header(data, walk); rule != PngRule::none)
                return refuse(rule, pos);
            seen_header = true;
        } else if (name == IHDR) {
            return refuse(PngRule::second_header, pos);
        } else if (name == PLTE) {
            if (seen_palette) return refuse(PngRule::second_palette, pos);
            if (seen_data) return refuse(PngRule::palette_after_data, pos);
            if ((colour_type & 2) == 0) return refuse(PngRule::palette_in_grey_picture, pos);
            const std::uint32_t most = 3u << (colour_type == 3 ? walk.header.bit_depth : 8);
            if (length == 0 || length % 3 != 0 || length > most)
                return refuse(PngRule::palette_length, pos);
            seen_palette = true;
        } else if (name == IDAT) {
            if (data_ended) return refuse(PngRule::split_picture_data, pos);
            if (colour_type == 3 && !seen_palette) return refuse(PngRule::no_palette, pos);
            if (!seen_data) walk.picture_data_at = pos;
            walk.picture_data_end = pos + 12 + std::size_t(length);
            seen_data = true;
        } else if (name == IEND) {
            if (!seen_data) return refuse(PngRule::no_picture_data, pos);
            walk.png_end = pos + 12 + std::size_t(length);
            return walk;
        } else {
            data_ended = seen_data;
            // A decoder must refuse a critical chunk (upper-case first letter) it does not know.
            if ((type[0] & 0x20) == 0) return refuse(PngRule::unknown_critical_chunk, pos);
        }
        pos += 12 + std::size_t(length);
    }
}

#ifdef PONDLET_CRC_FROM_ZLIB
std::uint32_t png_crc(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    // zlib's CRC-32 is PNG's, and the desktop links zlib for libpng anyway.
    while (size > 0) {
        const uInt run = size < 0x40000000u ? uInt(size) : 0x40000000u;
        crc = std::uint32_t(crc32(crc, bytes, run));
        bytes += run;
        size -= run;
    }
    return crc;
}
#else
namespace {

// Table k holds the CRC of a byte followed by k zero bytes, so that eight bytes'
// effects are looked up side by side. Filled at first use, at run time: a table
// the compiler filled would be 8 KiB more for the browser's core to download.
std::uint32_t crc_tables[8][256];
bool crc_tables_filled = false;

void fill_crc_tables() {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_tables[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (int n = 0; n < 256; ++n)
            crc_tables[k][n] = crc_tables[0][crc_tables[k - 1][n] & 0xFF] ^ (crc_tables[k - 1][n] >> 8);
    crc_tables_filled = true;
}

}  // namespace

std::uint32_t png_crc(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    if (!crc_tables_filled) fill_crc_tables();
    const auto& t = crc_tables;
    crc = ~crc;
    for (; size >= 8; bytes += 8, size -= 8) {
        const std::uint32_t low = crc ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                         std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; ++bytes, --size) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
#endif

namespace {

// The reason for each rule, in the order of PngRule, with the walk's figures put in
// where a '@' and a letter stand: S the file's size, A the chunk's byte, T its type,
// L its length, M the longest it may be, W and H the size, B the bit depth, C the
// colour type, K, F and I the compression, filter and interlace methods, P the most
// colours a palette may have. One loop over a table is smaller than a sum of strings
// for each reason, and the browser's core downloads it.
#define PONDLET_TRUNCATED "truncated PNG image: the file ends after @S bytes, "
#define PONDLET_DAMAGED "damaged PNG image: "
constexpr const char* reasons[] = {
    "",
    PONDLET_TRUNCATED "inside the PNG signature",
    PONDLET_DAMAGED "its signature is altered, as by a copy in text mode",
    "not a PNG image",
    PONDLET_TRUNCATED "without an IEND chunk",
    PONDLET_TRUNCATED "inside the header of the chunk at byte @A",
    PONDLET_DAMAGED "invalid chunk type at byte @A",
    PONDLET_DAMAGED "the @T chunk at byte @A announces an impossible length",
    PONDLET_TRUNCATED "inside the @T chunk at byte @A",
    PONDLET_DAMAGED "CRC mismatch in the @T chunk at byte @A",
    PONDLET_DAMAGED "it does not start with an IHDR chunk",
    PONDLET_DAMAGED "the @T chunk at byte @A has @L bytes, not 13",
    PONDLET_DAMAGED "the header announces an impossible size of @Wx@H pixels",
    PONDLET_DAMAGED "the header announces bit depth @B with colour type @C, which PNG does not allow",
    PONDLET_DAMAGED "unknown compression method @K",
    PONDLET_DAMAGED "unknown filter method @F",
    PONDLET_DAMAGED "unknown interlace method @I",
    PONDLET_DAMAGED "the @T chunk at byte @A is cut off from the IDAT chunks before it",
    PONDLET_DAMAGED "no picture data (no IDAT chunk)",
    PONDLET_DAMAGED "unknown critical chunk @T at byte @A",
    PONDLET_DAMAGED "a second IHDR chunk at byte @A",
    PONDLET_DAMAGED "a second PLTE chunk at byte @A",
    PONDLET_DAMAGED "the @T chunk at byte @A comes after the picture data",
    PONDLET_DAMAGED "the @T chunk at byte @A is in a grey picture",
    PONDLET_DAMAGED "the @T chunk at byte @A has @L bytes, not a palette of 1 to @P colours",
    PONDLET_DAMAGED "the palette picture has no PLTE chunk before its data",
    "picture too large: the @T chunk at byte @A has @L bytes, at most @M",
};
#undef PONDLET_TRUNCATED
#undef PONDLET_DAMAGED
static_assert(sizeof reasons / sizeof *reasons == int(PngRule::chunk_too_long) + 1);

}  // namespace

std::string describe(const PngWalk& walk) {
    const PngHeader& h = walk.header;
    std::string reason;
    for (const char* p = reasons[int(walk.rule)]; *p; ++p) {
        if (*p != '@') {
            reason += *p;
            continue;
        }
        long long figure = 0;
        switch (*++p) {
            case 'T': reason.append(walk.type, 4); continue;
            case 'S': figure = static_cast<long long>(walk.file_size); break;
            case 'A': figure = static_cast<long long>(walk.at); break;
            case 'L': figure = walk.chunk_length; break;
            case 'M': figure = walk.length_limit; break;
            case 'W': figure = h.width; break;
            case 'H': figure = h.height; break;
            case 'B': figure = h.bit_depth; break;
            case 'C': figure = h.colour_type; break;
            case 'K': figure = h.compression; break;
            case 'F': figure = h.filter; break;
            case 'I': figure = h.interlace; break;
            case 'P': figure = h.colour_type == 3 ? 1 << h.bit_depth : 256; break;
        }
        reason += std::to_string(figure);
    }
    return reason;
}

}  // namespace picture
