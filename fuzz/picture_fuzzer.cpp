// Fuzzing the picture reader: bytes in; a sanitizer report or a disagreement with PNG's rules stops
// it.
//
// A disagreement is either
// - a refusal by the walk that the file does not deserve: the fault it names is
//   checked again here, by separate code, at the byte it names;
// - a refusal of the picture data that zlib, inflating the same data, does not
//   confirm: zlib keeps a 32 KiB window whatever the stream's header says, and
//   data past the picture's last row, or past the zlib stream, is ignored, as
//   libpng ignores it; or
// - a picture the judgement passes and libpng then refuses, in the game's reader
//   or on its own: the browser's core judges alone, so whatever libpng refuses the
//   judgement must refuse first.
#include <png.h>
#include <zlib.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "picture/picture.h"
#include "picture/png_walk.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using picture::PngRule;
using picture::PngWalk;

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

[[noreturn]] void disagreement(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\nDISAGREEMENT: %s\n  the game says: %s\n", what, detail.c_str());
    std::abort();
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bit by bit, not zlib's tables as the walk uses.
uint32_t bitwise_crc(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

bool letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool pair_allowed(int colour_type, int depth) {
    static const std::set<std::pair<int, int>> allowed = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                                          {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                                          {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
    return allowed.count({colour_type, depth}) > 0;
}

bool libpng_decodes(const uint8_t* data, size_t size);

// Whether the file really breaks walk.rule at walk.at, checked from the bytes.
bool violation_confirmed(const uint8_t* d, size_t size, const PngWalk& walk) {
    const size_t head = std::min<size_t>(size, 8);
    switch (walk.rule) {
        case PngRule::cut_in_signature: return size < 8 && std::memcmp(d, signature, size) == 0;
        case PngRule::text_mode_signature:
            return size >= 4 && std::memcmp(d, signature, 4) == 0 &&
                   std::memcmp(d, signature, head) != 0;
        case PngRule::not_png: return std::memcmp(d, signature, std::min<size_t>(size, 4)) != 0;
        default: break;
    }
    // Every chunk before walk.at is whole and sound and not IEND, so walk.at starts a chunk.
    if (size < 8 || std::memcmp(d, signature, 8) != 0) return false;
    size_t pos = 8;
    bool seen_data = false, data_ended = false, seen_palette = false;
    while (pos < walk.at) {
        if (size - pos < 12) return false;
        const uint32_t length = be32(d + pos);
        const uint8_t* type = d + pos + 4;
        if (length > 0x7FFFFFFFu || size - pos - 12 < length) return false;
        if (!std::all_of(type, type + 4, letter)) return false;
        if (bitwise_crc(type, 4 + size_t(length)) != be32(type + 4 + length)) return false;
        if (is(type, "IEND")) return false;
        if (is(type, "IDAT"))
            seen_data = true;
        else
            data_ended = data_ended || seen_data;
        seen_palette = seen_palette || is(type, "PLTE");
        pos += 12 + size_t(length);
    }
    if (pos != walk.at) return false;
    if (walk.rule == PngRule::no_iend) return pos == size;
    if (walk.rule == PngRule::cut_in_chunk_header) return pos < size && size - pos < 8;
    if (size - pos < 8) return false;
    const uint32_t length = be32(d + pos);
    const uint8_t* type = d + pos + 4;
    const uint8_t* data = type + 4;
    const bool whole = length <= 0x7FFFFFFFu && size - pos >= 12 && size - pos - 12 >= length;
    const bool is_header = pos == 8 && is(type, "IHDR") && length == 13 && whole;
    switch (walk.rule) {
        case PngRule::invalid_chunk_type: return !std::all_of(type, type + 4, letter);
        case PngRule::impossible_chunk_length: return length > 0x7FFFFFFFu;
        case PngRule::cut_in_chunk: return length <= 0x7FFFFFFFu && !whole;
        case PngRule::crc_mismatch:
            return whole && bitwise_crc(type, 4 + size_t(length)) != be32(data + length);
        case PngRule::ihdr_not_first: return pos == 8 && !is(type, "IHDR");
        case PngRule::ihdr_length: return pos == 8 && is(type, "IHDR") && length != 13;
        case PngRule::impossible_size:
            return is_header && (be32(data) == 0 || be32(data + 4) == 0 || be32(data) >= 0x80000000u ||
                                 be32(data + 4) >= 0x80000000u);
        case PngRule::forbidden_bit_depth: return is_header && !pair_allowed(data[9], data[8]);
        case PngRule::unknown_compression_method: return is_header && data[10] != 0;
        case PngRule::unknown_filter_method: return is_header && data[11] != 0;
        case PngRule::unknown_interlace_method: return is_header && data[12] > 1;
        case PngRule::split_picture_data: return is(type, "IDAT") && data_ended;
        case PngRule::no_picture_data: return is(type, "IEND") && !seen_data;
        case PngRule::unknown_critical_chunk:
            return type[0] >= 'A' && type[0] <= 'Z' && !is(type, "IHDR") && !is(type, "PLTE") &&
                   !is(type, "IDAT") && !is(type, "IEND");
        case PngRule::second_header: return pos > 8 && is(type, "IHDR");
        case PngRule::second_palette: return is(type, "PLTE") && seen_palette;
        case PngRule::palette_after_data: return is(type, "PLTE") && seen_data;
        case PngRule::palette_in_grey_picture:
            return is(type, "PLTE") && (d[8 + 8 + 9] == 0 || d[8 + 8 + 9] == 4);
        case PngRule::palette_length: {
            const unsigned entries = d[8 + 8 + 9] == 3 ? 1u << d[8 + 8 + 8] : 256u;
            return is(type, "PLTE") && (length == 0 || length % 3 != 0 || length / 3 > entries);
        }
        case PngRule::no_palette: return is(type, "IDAT") && d[8 + 8 + 9] == 3 && !seen_palette;
        // libpng itself is the judge of its limit on picture data chunks.
        case PngRule::chunk_too_long: return length > 8000000 && !libpng_decodes(d, size);
        default: return false;
    }
}

// What zlib makes of the picture data of a file the walk passed: whether the stream
// is whole and sound, and what it inflates to.
struct Inflated {
    bool sound = false;
    std::string bytes;
};

Inflated inflate_picture_data(const uint8_t* d, size_t size) {
    std::string compressed;
    for (size_t pos = 8; size - pos >= 12;) {
        const uint32_t length = be32(d + pos);
        if (is(d + pos + 4, "IDAT"))
            compressed.append(reinterpret_cast<const char*>(d + pos + 8), length);
        if (is(d + pos + 4, "IEND")) break;
        pos += 12 + size_t(length);
    }
    Inflated result;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return result;
    stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    char buffer[65536];
    int status = Z_OK;
    // At most one byte more than the largest picture's data, so that any surplus shows.
    while (status == Z_OK && result.bytes.size() <= size_t(150) * 1024 * 1024) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        result.bytes.append(buffer, sizeof buffer - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // cut short
    }
    result.sound = status == Z_STREAM_END;
    inflateEnd(&stream);
    return result;
}

// Whether the picture data deserves the judgement's refusal, seen through zlib: a
// stream that does not inflate whole, or inflates to less than the header's
// picture, or holds a row of the picture whose filter type PNG does not define.
bool data_fault_confirmed(const uint8_t* d, size_t size, const picture::PngHeader& h) {
    const Inflated inflated = inflate_picture_data(d, size);
    if (!inflated.sound) return true;
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bits = uint64_t(channels[h.colour_type]) * uint64_t(h.bit_depth);
    static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t at = 0;
    for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
        const int x0 = h.interlace ? adam7[p][0] : 0, y0 = h.interlace ? adam7[p][1] : 0;
        const int dx = h.interlace ? adam7[p][2] : 1, dy = h.interlace ? adam7[p][3] : 1;
        if (h.width <= uint32_t(x0) || h.height <= uint32_t(y0)) continue;
        const uint64_t width = (h.width - x0 + dx - 1) / dx, height = (h.height - y0 + dy - 1) / dy;
        for (uint64_t y = 0; y < height; ++y, at += 1 + (width * bits + 7) / 8)
            if (at < inflated.bytes.size() && uint8_t(inflated.bytes[at]) > 4) return true;
    }
    return inflated.bytes.size() < at;
}

// Whether libpng alone decodes the file, for the report of a disagreement.
bool libpng_decodes(const uint8_t* data, size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (uint64_t(image.width) * image.height > uint64_t(picture::max_pixels)) {
        png_image_free(&image);
        return true;  // its header passed; the picture is too large to try here
    }
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// Each of libpng's reasons once, with a chunk's name in front made general, so that
// the run's log lists every reason a player can read.
void note_reason(const std::string& said) {
    static std::set<std::string> seen;
    std::string general = said;
    if (general.size() > 6 && general.compare(4, 2, ": ") == 0 &&
        std::all_of(general.begin(), general.begin() + 4, [](char c) { return letter(uint8_t(c)); }))
        general.replace(0, 4, "<chunk>");
    if (seen.insert(general).second) std::fprintf(stderr, "libpng says: %s\n", general.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const PngWalk walk = picture::walk_png(data, size);
    std::string error;
    try {
        const QImage shown = picture::read_bytes(bytes, "kaczka.png");
        if (shown.isNull() || !walk.passed())
            disagreement("a picture read, but null or refused by the walk", "");
        if (!libpng_decodes(data, size)) disagreement("a picture shown that libpng alone refuses", "");
        return 0;
    } catch (const picture::Error& e) {
        error = e.what();
    }
    const std::string prefix = "kaczka.png: ";
    if (error.compare(0, prefix.size(), prefix) != 0 || error.find('\n') != error.npos ||
        error.size() == prefix.size())
        disagreement("a refusal that is not one line naming the file and a reason", error);
    const std::string reason = error.substr(prefix.size());

    if (!walk.passed()) {
        if (!violation_confirmed(data, size, walk))
            disagreement(libpng_decodes(data, size)
                             ? "the walk refuses a picture that PNG allows and libpng decodes"
                             : "the walk names a fault that is not where it says",
                         reason);
        return 0;
    }
    const picture::PngHeader& h = walk.header;
    const bool over = h.width > picture::max_side || h.height > picture::max_side ||
                      uint64_t(h.width) * h.height > uint64_t(picture::max_pixels);
    if (reason.compare(0, 19, "picture too large: ") == 0) {
        if (!over) disagreement("called too large within the limits", reason);
        return 0;
    }
    const std::string judged = picture::check_png(data, size);
    if (judged.empty()) {
        note_reason(reason);
        if (reason.find("memory") == reason.npos)
            disagreement("libpng refuses a picture the judgement passes", reason);
        return 0;
    }
    if (judged != reason) disagreement("the judgement and the reader give different reasons", reason);
    if (!data_fault_confirmed(data, size, h))
        disagreement("the picture data refused, but zlib inflates it whole, the picture or more",
                     reason);
    return 0;
}

// Mutates as libFuzzer does, then mostly mends the CRCs of the chunks that are
// whole, so that most inputs get past the CRC check into the rest of the walk and
// into libpng; the rest keep testing the check itself.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if (seed % 5 == 0 || size < 8) return size;
    size_t pos = 8;
    while (size - pos >= 12) {
        const uint32_t length = be32(data + pos);
        if (length > size - pos - 12) break;
        const uint32_t crc = bitwise_crc(data + pos + 4, 4 + size_t(length));
        uint8_t* stored = data + pos + 8 + length;
        for (int i = 0; i < 4; ++i) stored[i] = uint8_t(crc >> (24 - 8 * i));
        pos += 12 + size_t(length);
    }
    return size;
}
