// The walk over a PNG file's chunks that names cut-off and damaged files before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace picture {

// Each way the walk refuses a file. The walk keeps only the rules where it says
// more than libpng would: where the file was cut, which chunk a CRC mismatch is in
// before any of it is decompressed, the header's fields one by one, and the few
// faults that libpng lets pass although PNG forbids them (a missing IEND, a CRC
// mismatch in an ancillary chunk, picture data split by another chunk, an unknown
// critical chunk after the picture data), and the rules of the chunks libpng
// refuses in its own words (a second IHDR, PLTE) so that every reader of the file
// names them alike. describe() keeps a reason for each, in this order.
enum class PngRule {
    none,  // the walk found nothing wrong
    cut_in_signature,
    text_mode_signature,
    not_png,
    no_iend,
    cut_in_chunk_header,
    invalid_chunk_type,
    impossible_chunk_length,
    cut_in_chunk,
    crc_mismatch,
    ihdr_not_first,
    ihdr_length,
    impossible_size,
    forbidden_bit_depth,
    unknown_compression_method,
    unknown_filter_method,
    unknown_interlace_method,
    split_picture_data,
    no_picture_data,
    unknown_critical_chunk,
    second_header,
    second_palette,
    palette_after_data,
    palette_in_grey_picture,
    palette_length,
    no_palette,
    chunk_too_long,
};

// The header's fields, as the walk read them.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, compression = 0, filter = 0, interlace = 0;
};

// What the walk found. Only numbers, so that a file that passes costs no text:
// describe() composes the reason when a refusal needs it.
struct PngWalk {
    PngRule rule = PngRule::none;
    std::size_t file_size = 0;
    std::size_t at = 0;              // the byte where the offending chunk starts
    char type[4] = {};               // that chunk's type
    std::uint32_t chunk_length = 0;  // and the length it announces
    std::uint32_t length_limit = 0;  // for chunk_too_long: the longest that chunk may be
    PngHeader header;                // filled once IHDR has been read
    // For a file that passed: where its first IDAT chunk starts, and where the run
    // of IDAT chunks it begins ends.
    std::size_t picture_data_at = 0, picture_data_end = 0;
    std::size_t png_end = 0;  // where IEND ends, its data (which PNG forbids) included

    bool passed() const { return rule == PngRule::none; }
};

// Walks every chunk of `bytes`: length, type and CRC, the header's fields and the
// order of the chunks, up to IEND; bytes after IEND are ignored, as decoders do.
PngWalk walk_png(const unsigned char* bytes, std::size_t size);

// The reason the player reads for a refusal, e.g. "truncated PNG image: the file
// ends after 45 bytes, inside the IDAT chunk at byte 33". Needs !walk.passed().
std::string describe(const PngWalk& walk);

// PNG's CRC-32 of `size` bytes, continuing from `crc` (0 to start).
std::uint32_t png_crc(std::uint32_t crc, const unsigned char* bytes, std::size_t size);

}  // namespace picture
