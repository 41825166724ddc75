// Fuzzing the picture reader: bytes in; a sanitizer report or a disagreement with PNG's rules stops
// it.
//
// A disagreement is either
// - a refusal by the walk that the file does not deserve: the fault it names is
//   checked again here, by separate code, at the byte it names; or
// - a picture the walk passes and the decoder then refuses without a reason of its
//   own: libpng's reason must be about the picture data, not about something the
//   walk or the limits should have named (a header, a CRC, a limit, memory).
#include <png.h>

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
    bool seen_data = false, data_ended = false;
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
        default: return false;
    }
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

// Reasons that mean the walk or the limits let through what they should have named.
bool walk_should_have_named(const std::string& said) {
    static const char* const hints[] = {
        "IHDR data",  "IHDR: invalid",      "missing IHDR", "Missing IHDR", "CRC",   "out of range",
        "chunk type", "beyond end",         "memory",       "too large",    "limit", "Not a PNG",
        "ASCII",      "unhandled critical", "No IDAT",      "IEND"};
    return said.empty() || std::any_of(std::begin(hints), std::end(hints),
                                       [&](const char* hint) { return said.find(hint) != said.npos; });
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
    if (reason.compare(0, 19, "picture too large: ") == 0) {
        const bool over = h.width > picture::max_side || h.height > picture::max_side ||
                          uint64_t(h.width) * h.height > uint64_t(picture::max_pixels);
        if (!over) disagreement("called too large within the limits", reason);
        return 0;
    }
    const std::string damaged = "damaged PNG image: ";
    if (reason.compare(0, damaged.size(), damaged) != 0)
        disagreement("a refusal of unknown kind", reason);
    const std::string said = reason.substr(damaged.size());
    note_reason(said);
    if (walk_should_have_named(said))
        disagreement("the decoder refuses what the walk passed, for a reason not its own", reason);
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
